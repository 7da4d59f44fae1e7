/* A small Win32 window for the key-output test: shows itself, takes the
 * foreground, writes "ready" to the file named by its argument once it has
 * the focus, then appends one line per keyboard message it receives:
 *     keydown 0xe7
 *     char 233
 *     keyup 0xe7
 * (WM_KEYDOWN/WM_SYSKEYDOWN and WM_KEYUP/WM_SYSKEYUP with the virtual-key
 * code, WM_CHAR with the UTF-16 unit). Only Unicode input (VK_PACKET) is
 * translated into characters, so the characters logged are exactly the
 * texts typed, whatever the keys pressed beside them would type in a
 * layout. Runs until closed or killed. */
#include <stdio.h>
#include <windows.h>

static FILE* log_file;

static void log_line(const char* format, unsigned value) {
    fprintf(log_file, format, value);
    fflush(log_file);
}

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_SETFOCUS:
            fputs("ready\n", log_file);
            fflush(log_file);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            log_line("keydown 0x%02x\n", (unsigned)w);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            log_line("keyup 0x%02x\n", (unsigned)w);
            return 0;
        case WM_CHAR:
            log_line("char %u\n", (unsigned)w);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, w, l);
    }
}

int main(int argc, char** argv) {
    if (argc != 2 || (log_file = fopen(argv[1], "wb")) == NULL) {
        fprintf(stderr, "usage: winkeylog LOG\n");
        return 2;
    }
    WNDCLASSW window_class = {0};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(NULL);
    window_class.lpszClassName = L"tova_winkeylog";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, L"tova_winkeylog", L"tova key log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                  100, NULL, NULL, window_class.hInstance, NULL);
    if (window == NULL) return 1;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN && message.wParam == VK_PACKET) TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
