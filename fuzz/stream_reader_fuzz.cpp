// Reads arbitrary bytes as one component stream: once creating the object the stream names,
// once into a settings record. Only the reader's own errors may come out; anything else
// (a crash, a sanitizer report, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "package/byte_source.h"
#include "package/component_stream.h"
#include "package/errors.h"
#include "package/picture.h"
#include "package/settings.h"

using namespace lanternslide::package;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    MemorySource source(bytes);
    std::unique_ptr<Component> object = ReadComponentStream(source);
    if (auto* image = dynamic_cast<TImage*>(object.get())) {
      const TPicture& picture = image->Picture;
      // Drawn as the show window draws it, then decoded at full size as the tools do; both
      // are bounded by the decoders themselves, whatever size the headers claim.
      if (!picture.IsEmpty()) {
        try {
          (void)picture.Render(320, 200);
          (void)picture.Pixels();
        } catch (const PackageError&) {
        }
      }
      (void)picture.MakePayload();
    }
  } catch (const PackageError&) {
  }
  try {
    MemorySource source(bytes);
    TSSFileLocations settings;
    ReadComponentStream(source, settings);
    for (std::int32_t i = 0; i < settings.SndCount(); ++i) {
      (void)ExtractionPath("/tmp/x/", settings.GetSndFileName(i));
    }
  } catch (const PackageError&) {
  }
  return 0;
}
