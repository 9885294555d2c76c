/*
 * Runs a Win32 dialog modally and lets worker threads change its controls. RunModal passes the
 * object through DialogBoxParamA to DialogProc, which stores it with the window and forwards later
 * messages to Handle. Clicks go on to OnCommand, which calls the matching entry of the handlers
 * set beforehand. In the other direction, the view methods wrap their Win32 work in a lambda for
 * calls_, whose wake-up posts kRunCallsMessage, and Handle answers that with RunPending. The
 * window handle is set on WM_INITDIALOG and cleared after the modal loop, and the lambdas read it
 * only when they run.
 */
#include "app/win32/quillon_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/dialog_template.h"

namespace vantel::win32 {
namespace {

constexpr int kDialogTemplate = 102;
constexpr int kIconResource = 147;
// The window's own message that runs the calls waiting from worker threads.
constexpr UINT kRunCallsMessage = WM_APP + 1;
constexpr DWORD kPathBufferLength = MAX_PATH;

// The hook sees the dialog's messages before the dialog does, on the window's thread only.
thread_local QuillonDialog* t_keyFilterOwner = nullptr;

HFONT MakeFont(const FontSpec& font) {
    // No face name: the system chooses one of that height, width and weight.
    return ::CreateFontA(font.height, font.width, 0, 0, font.weight, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH, nullptr);
}

// Gives the position of the role in kFonts, which is also its position in fonts_, since Initialise
// fills both in step. The result is -1 when no entry has the role.
int Index(FontRole role) {
    for (size_t i = 0; i < kFonts.size(); ++i) {
        if (kFonts[i].role == role) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

QuillonDialog::QuillonDialog()
    : calls_([this] { ::PostMessageA(window_.load(), kRunCallsMessage, 0, 0); }) {
    // The progress bar's window class.
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&classes);
    // Loaded without LR_SHARED, so this object owns the icon and the destructor must destroy it.
    icon_ = static_cast<HICON>(
        ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kIconResource), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
}

QuillonDialog::~QuillonDialog() {
    // Closes the call queue first, so that no worker is still waiting on the window while its
    // fonts and icon are deleted.
    BeginClosing();
    for (HFONT font : fonts_) {
        if (font != nullptr) {
            ::DeleteObject(font);
        }
    }
    if (icon_ != nullptr) {
        ::DestroyIcon(icon_);
    }
}

void QuillonDialog::SetHandlers(WindowHandlers handlers) {
    handlers_ = std::move(handlers);
}

void QuillonDialog::SetFileChooser(std::function<std::optional<std::string>()> chooser) {
    chooser_ = std::move(chooser);
}

void QuillonDialog::RunModal(const std::function<void()>& initialised) {
    initialised_ = initialised;
    // Set before the hook is installed, because KeyFilter is a plain callback and finds its window
    // only through this variable.
    t_keyFilterOwner = this;
    keyFilter_ = ::SetWindowsHookExA(WH_MSGFILTER, KeyFilter, nullptr, ::GetCurrentThreadId());
    ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDialogTemplate), nullptr,
                      DialogProc, reinterpret_cast<LPARAM>(this));
    if (keyFilter_ != nullptr) {
        ::UnhookWindowsHookEx(keyFilter_);
        keyFilter_ = nullptr;
    }
    t_keyFilterOwner = nullptr;
    // From here Window() reports null again.
    window_ = nullptr;
}

void QuillonDialog::BeginClosing() {
    calls_.Close();
}

INT_PTR CALLBACK QuillonDialog::DialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<QuillonDialog*>(lParam);
        ::SetWindowLongPtrA(window, DWLP_USER, lParam);
        // Must precede Initialise, which reaches the window and its controls through window_.
        self->window_ = window;
        self->Initialise();
        return TRUE;  // the focus goes to the first tab stop
    }
    auto* self = reinterpret_cast<QuillonDialog*>(::GetWindowLongPtrA(window, DWLP_USER));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, while the stored pointer is still
    // null; FALSE leaves them to the default handling.
    return self == nullptr ? FALSE : self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK QuillonDialog::KeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    // Enter and Escape go no further in the main window: neither closes it nor clicks a button.
    // The hook sees every dialog of the thread; message boxes and the Open dialog keep the keys.
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    const HWND main = t_keyFilterOwner != nullptr ? t_keyFilterOwner->window_.load() : nullptr;
    // A key message is addressed to the control that has the focus, hence the IsChild test. A
    // message box is owned by the main window but is not its child, so its keys pass.
    if (code == MSGF_DIALOGBOX && message != nullptr && message->message == WM_KEYDOWN &&
        (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE) && main != nullptr &&
        (message->hwnd == main || ::IsChild(main, message->hwnd) != 0)) {
        return TRUE;
    }
    const HHOOK hook = t_keyFilterOwner != nullptr ? t_keyFilterOwner->keyFilter_ : nullptr;
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

void QuillonDialog::Initialise() {
    ::SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    for (size_t i = 0; i < kFonts.size(); ++i) {
        fonts_[i] = MakeFont(kFonts[i]);
    }
    for (const ControlTemplate& control : kControls) {
        const int font = Index(control.font);
        // A control whose role has no font keeps the one from the template.
        if (font >= 0) {
            ::SendMessageA(Control(control.id), WM_SETFONT,
                           reinterpret_cast<WPARAM>(fonts_[static_cast<size_t>(font)]), TRUE);
        }
    }
    if (initialised_) {
        initialised_();
    }
}

INT_PTR QuillonDialog::Handle(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case kRunCallsMessage:
            calls_.RunPending();
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            // The caption's close box and the system menu's Close, unless a download greyed it.
            if (closeEnabled_) {
                ::EndDialog(window_, IDCANCEL);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

void QuillonDialog::OnCommand(int id, int notification) {
    // Edit controls and others also send WM_COMMAND, with their own notification codes; only
    // clicks count here.
    if (notification != BN_CLICKED) {
        return;
    }
    const auto call = [](const std::function<void()>& handler) {
        if (handler) {
            handler();
        }
    };
    switch (static_cast<ControlId>(id)) {
        case ControlId::ReadVersion:
            call(handlers_.readVersion);
            break;
        case ControlId::StartDownload:
            call(handlers_.startDownload);
            break;
        case ControlId::AutoConnect:
            call(handlers_.autoConnect);
            break;
        case ControlId::Close:
            call(handlers_.close);
            break;
        case ControlId::Open: {
            // A chooser that has been set replaces the file dialog. On cancel the path is empty
            // and the open handler is not called.
            const std::optional<std::string> path = chooser_ ? chooser_() : ChooseFileWithDialog();
            if (path && handlers_.open) {
                handlers_.open(*path);
            }
            break;
        }
        default:
            break;
    }
}

std::optional<std::string> QuillonDialog::ChooseFileWithDialog() {
    // The file name box starts with the pattern, as the filter shows it.
    char path[kPathBufferLength] = "*.bin";
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = window_;
    // Pairs of label and pattern, each ended by a null character, with one more null to end the
    // list.
    request.lpstrFilter = "binary file(*.bin)\0*.bin\0\0";
    request.lpstrFile = path;
    // The size includes the terminating null. A path that does not fit makes the dialog call fail,
    // which the caller sees as a cancel.
    request.nMaxFile = kPathBufferLength;
    // Added when the user types a name without an extension: "image" becomes "image.bin".
    request.lpstrDefExt = "bin";
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // GetOpenFileNameA: nonzero when the user chose a file, zero on cancel or failure.
    if (::GetOpenFileNameA(&request) == 0) {
        return std::nullopt;
    }
    return std::string(path);
}

HWND QuillonDialog::Control(ControlId id) const {
    return ::GetDlgItem(window_, static_cast<int>(id));
}

void QuillonDialog::SetText(ControlId id, std::string_view text) {
    // The text is copied into the call, because the call may outlive the caller's view of it when
    // the window closes.
    calls_.Run(
        [this, id, value = std::string(text)] { ::SetWindowTextA(Control(id), value.c_str()); });
}

void QuillonDialog::SetInt(ControlId id, int value) {
    // The cast and the final TRUE belong together: -5 travels as 4294967291 and is shown as "-5"
    // because the control text is written as signed.
    calls_.Run([this, id, value] {
        ::SetDlgItemInt(window_, static_cast<int>(id), static_cast<UINT>(value), TRUE);
    });
}

void QuillonDialog::Enable(ControlId id, bool enabled) {
    calls_.Run([this, id, enabled] { ::EnableWindow(Control(id), enabled ? TRUE : FALSE); });
}

void QuillonDialog::EnableCloseMenuItem(bool enabled) {
    calls_.Run([this, enabled] {
        // Handle tests this flag on WM_CLOSE, so a close request that does not come from the
        // greyed menu item is refused too. Both uses are on the window's thread, so it needs no
        // lock.
        closeEnabled_ = enabled;
        // Greying the Close item greys the caption's close box with it.
        ::EnableMenuItem(::GetSystemMenu(window_, FALSE), SC_CLOSE,
                         static_cast<UINT>(MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED)));
    });
}

bool QuillonDialog::IsChecked(ControlId id) {
    // Shared with the call, which may still run after a closing window has released its caller.
    auto checked = std::make_shared<std::atomic<bool>>(false);
    calls_.Run([this, id, checked] {
        *checked = ::IsDlgButtonChecked(window_, static_cast<int>(id)) == BST_CHECKED;
    });
    // Still false if the window began closing before the call ran.
    return *checked;
}

void QuillonDialog::SetChecked(ControlId id, bool checked) {
    calls_.Run([this, id, checked] {
        ::CheckDlgButton(window_, static_cast<int>(id), checked ? BST_CHECKED : BST_UNCHECKED);
    });
}

void QuillonDialog::SetProgressRange(uint32_t upper) {
    // PBM_SETRANGE32 takes full 32-bit limits, where PBM_SETRANGE would cut them to 16 bits, so an
    // upper limit above 65535 works.
    calls_.Run([this, upper] {
        ::SendMessageA(Control(ControlId::Progress), PBM_SETRANGE32, 0, static_cast<LPARAM>(upper));
    });
}

void QuillonDialog::SetProgressPos(uint32_t pos) {
    calls_.Run([this, pos] {
        ::SendMessageA(Control(ControlId::Progress), PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    });
}

void QuillonDialog::ShowMessage(std::string_view text, MessageBoxStyle style) {
    // MessageBoxA returns only when the user has answered, so a worker calling this waits that
    // long unless the window closes.
    calls_.Run([this, value = std::string(text), style] {
        const UINT icon = style == MessageBoxStyle::IconError ? MB_ICONERROR : 0;
        ::MessageBoxA(window_, value.c_str(), std::string(kWindowCaption).c_str(), MB_OK | icon);
    });
}

void QuillonDialog::ClickReadVersion() {
    // Sends the notification a real click would send, so it takes the same path through Handle and
    // OnCommand. The button itself is bypassed, so the handler runs even while the button is
    // disabled.
    calls_.Run([this] {
        ::SendMessageA(window_, WM_COMMAND,
                       MAKEWPARAM(static_cast<int>(ControlId::ReadVersion), BN_CLICKED), 0);
    });
}

}  // namespace vantel::win32
