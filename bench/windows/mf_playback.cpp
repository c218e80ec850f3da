// The peer of the Windows movie benchmark: plain Media Foundation playback of one file in a
// full-screen window through MFPlay, the system's own simple player, looped until the program
// is ended. Built and run by scripts/run-windows-movie-benchmark, under Wine.
// Usage: mf_playback.exe FILE
#include <windows.h>
#include <mfapi.h>
#include <mfplay.h>

#include <cstdio>

namespace {

// Starts the file again when it ends, as the show does with its only movie.
class Looper final : public IMFPMediaPlayerCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == __uuidof(IMFPMediaPlayerCallback)) {
      *out = static_cast<IMFPMediaPlayerCallback*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  void STDMETHODCALLTYPE OnMediaPlayerEvent(MFP_EVENT_HEADER* event) override {
    if (event->eEventType == MFP_EVENT_TYPE_PLAYBACK_ENDED) {
      PROPVARIANT start;
      PropVariantInit(&start);
      start.vt = VT_I8;
      start.hVal.QuadPart = 0;
      event->pMediaPlayer->SetPosition(MFP_POSITIONTYPE_100NS, &start);
      event->pMediaPlayer->Play();
    }
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mf_playback.exe FILE\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = L"MfPlayback";
  RegisterClassW(&windowClass);
  const HWND window = CreateWindowExW(
      WS_EX_TOPMOST, L"MfPlayback", L"Media Foundation playback", WS_POPUP | WS_VISIBLE, 0, 0,
      GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
      windowClass.hInstance, nullptr);
  Looper looper;
  IMFPMediaPlayer* player = nullptr;
  const HRESULT made = MFPCreateMediaPlayer(argv[1], TRUE, 0, &looper, window, &player);
  if (FAILED(made)) {
    std::fprintf(stderr, "cannot play the file (0x%08lX)\n", static_cast<unsigned long>(made));
    return 1;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
