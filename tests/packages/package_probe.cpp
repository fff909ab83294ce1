// Looks at and drives the windows of other programs for the Windows package
// test (msi_test.py), run under Wine beside them.
//
//   package_probe windows            one JSON line per visible top-level window:
//                                  its handle, class, caption and every control
//                                  in it (handle, class, id, text, visible, enabled,
//                                  checked)
//   package_probe click HWND         clicks a button
//   package_probe uncheck HWND       clears a check box
//   package_probe settext HWND TEXT  sets a control's text
//   package_probe close HWND         asks a window to close
//   package_probe processes          the executable names of the running processes, one a line
//   package_probe grab HWND FILE     the window's pixels on the screen, as a binary PPM
//
// Exit status 0, or 1 with a message on standard error.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/packages/probe_windows.h"

namespace {

using namespace ProbeWindows;

[[noreturn]] void Fail(const char* Message) {
  std::fprintf(stderr, "package_probe: %s (error %lu)\n", Message, GetLastError());
  std::exit(1);
}

// The window the argument names; ends the probe when it names none.
HWND WindowNamed(const wchar_t* Text) {
  HWND W = ParseHandle(Text);
  if (!W) Fail("no such window");
  return W;
}

BOOL CALLBACK AddControl(HWND W, LPARAM Out) {
  auto& Line = *reinterpret_cast<std::string*>(Out);
  if (Line.back() != '[') Line += ",";
  const LRESULT Checked = ClassOf(W) == L"Button" ? SendMessageW(W, BM_GETCHECK, 0, 0) : 0;
  Line += "{\"hwnd\":" + Handle(W) + ",\"class\":" + Json(ClassOf(W)) + ",\"id\":" + std::to_string(GetDlgCtrlID(W)) +
          ",\"text\":" + Json(TextOf(W)) + ",\"visible\":" + (IsWindowVisible(W) ? "true" : "false") +
          ",\"enabled\":" + (IsWindowEnabled(W) ? "true" : "false") +
          ",\"checked\":" + (Checked == BST_CHECKED ? "true" : "false") + "}";
  return TRUE;
}

BOOL CALLBACK ListWindow(HWND W, LPARAM) {
  if (!IsWindowVisible(W)) return TRUE;
  wchar_t Title[512] = L"";
  GetWindowTextW(W, Title, 512);
  std::string Line =
      "{\"hwnd\":" + Handle(W) + ",\"class\":" + Json(ClassOf(W)) + ",\"title\":" + Json(Title) + ",\"controls\":[";
  EnumChildWindows(W, AddControl, reinterpret_cast<LPARAM>(&Line));
  std::printf("%s]}\n", Line.c_str());
  return TRUE;
}

void ListProcesses() {
  HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) Fail("cannot list the processes");
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Process32FirstW(Snapshot, &Entry); More; More = Process32NextW(Snapshot, &Entry))
    std::printf("%s\n", Json(Entry.szExeFile).c_str());
  CloseHandle(Snapshot);
}

void Grab(HWND W, const wchar_t* Path) {
  RECT R;
  if (!GetWindowRect(W, &R)) Fail("cannot read the window's place");
  const int Width = R.right - R.left, Height = R.bottom - R.top;
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  HBITMAP Bitmap = CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!Bitmap) Fail("cannot make a bitmap");
  HGDIOBJ Old = SelectObject(Memory, Bitmap);
  if (!BitBlt(Memory, 0, 0, Width, Height, Screen, R.left, R.top, SRCCOPY)) Fail("cannot copy the screen");
  GdiFlush();
  FILE* F = _wfopen(Path, L"wb");
  if (!F) Fail("cannot write the picture");
  std::fprintf(F, "P6\n%d %d\n255\n", Width, Height);
  const auto* Pixel = static_cast<const unsigned char*>(Bits);
  std::vector<unsigned char> Row(static_cast<std::size_t>(Width) * 3);
  for (int Y = 0; Y < Height; ++Y) {
    for (std::size_t X = 0; X < Row.size(); X += 3, Pixel += 4) {
      Row[X] = Pixel[2];
      Row[X + 1] = Pixel[1];
      Row[X + 2] = Pixel[0];
    }
    std::fwrite(Row.data(), 1, Row.size(), F);
  }
  std::fclose(F);
  SelectObject(Memory, Old);
  DeleteObject(Bitmap);
  DeleteDC(Memory);
  ReleaseDC(nullptr, Screen);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring Verb = argc > 1 ? argv[1] : L"";
  if (Verb == L"windows" && argc == 2) {
    EnumWindows(ListWindow, 0);
  } else if (Verb == L"click" && argc == 3) {
    PostMessageW(WindowNamed(argv[2]), BM_CLICK, 0, 0);
  } else if (Verb == L"uncheck" && argc == 3) {
    SendMessageW(WindowNamed(argv[2]), BM_SETCHECK, BST_UNCHECKED, 0);
  } else if (Verb == L"settext" && argc == 4) {
    SendMessageW(WindowNamed(argv[2]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
  } else if (Verb == L"processes" && argc == 2) {
    ListProcesses();
  } else if (Verb == L"close" && argc == 3) {
    PostMessageW(WindowNamed(argv[2]), WM_CLOSE, 0, 0);
  } else if (Verb == L"grab" && argc == 4) {
    Grab(WindowNamed(argv[2]), argv[3]);
  } else {
    Fail(
        "usage: package_probe windows | click HWND | uncheck HWND | settext HWND TEXT | close HWND | processes | grab "
        "HWND FILE");
  }
  return 0;
}
