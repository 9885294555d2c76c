/*
 * Builds the dialog from the control template and connects it to the hub in both directions. The
 * constructor creates the controls first, since the tab order and the click connections look them
 * up by id in the map this fills. Clicks go out through the handlers; view calls come in as
 * closures handed to calls_, which runs them on the UI thread, so widgets, progress scale and
 * close flag need no lock of their own. Once calls_ is closed, view calls have no effect and
 * IsChecked answers false.
 */
#include "app/qt/quillon_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QString>
#include <climits>
#include <memory>

#include "app/qt/window_fonts.h"
#include "app/qt/window_icon.h"

namespace vantel::qt {
namespace {

const QString kOpenFilter = QStringLiteral("binary file(*.bin)");
const QString kOpenInitialName = QStringLiteral("*.bin");
const QString kOpenDefaultSuffix = QStringLiteral("bin");
// QProgressBar takes int limits, so SetProgressRange scales larger ranges down by this bound.
constexpr uint32_t kProgressIntMax = static_cast<uint32_t>(INT_MAX);

// Decodes with the local 8-bit encoding that ChooseFileWithDialog encodes paths with. The size is
// passed because a string_view need not end in a zero byte.
QString Q(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The keys that would close a dialog or press its default button; the window consumes them.
bool IsDialogKey(const QKeyEvent& key) {
    // Key_Return is the main key, Key_Enter the one on the keypad.
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
}

Qt::Alignment AlignmentOf(TextPlacement placement) {
    switch (placement) {
        case TextPlacement::VCentred:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case TextPlacement::Right:
            return Qt::AlignRight | Qt::AlignTop;
        case TextPlacement::Centred:
            return Qt::AlignCenter;
        case TextPlacement::TopLeft:
            break;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

// The parent owns the returned widget and deletes it, so callers keep plain pointers. Position,
// font and focus policy are left to BuildControls.
QWidget* MakeControl(const ControlTemplate& t, QWidget* parent) {
    switch (t.kind) {
        case ControlKind::GroupBox:
            return new QGroupBox(Q(t.text), parent);
        case ControlKind::CheckBox:
            return new QCheckBox(Q(t.text), parent);
        case ControlKind::PushButton: {
            auto* button = new QPushButton(Q(t.text), parent);
            // Push buttons inside a QDialog are auto-default unless told otherwise, which would
            // let Enter press them.
            button->setAutoDefault(false);
            button->setDefault(false);
            return button;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(parent);
            // The user cannot type here; the text changes through SetText.
            edit->setReadOnly(true);
            edit->setFrame(true);
            return edit;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
        case ControlKind::Static:
            break;
    }
    auto* label = new QLabel(Q(t.text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(AlignmentOf(t.placement));
    // Only these two placements may run over several lines; vertically centred and fully centred
    // texts stay on one.
    label->setWordWrap(t.placement == TextPlacement::TopLeft ||
                       t.placement == TextPlacement::Right);
    return label;
}

}  // namespace

// The base units come from the same font that is set on the window below, so the template's dialog
// units scale with the text they have to hold.
QuillonWindow::QuillonWindow() : baseUnits_(BaseUnitsOf(DialogFont())) {
    setWindowTitle(Q(kWindowCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(WindowIcon());
    setFont(DialogFont());
    setFixedSize(MapDialogRect(kDialogClient, baseUnits_).size());
    BuildControls();
    SetTabOrder();
    ConnectControls();
}

QuillonWindow::~QuillonWindow() {
    // Covers an owner that never called BeginClosing: the queue is shut while the members its
    // closures use still exist.
    calls_.Close();
}

void QuillonWindow::BuildControls() {
    std::map<FontRole, QFont> fonts;
    for (const FontSpec& font : kFonts) {
        fonts[font.role] = CellFont(font.height, font.width, font.weight);
    }
    for (const ControlTemplate& t : kControls) {
        QWidget* control = MakeControl(t, this);
        control->setGeometry(MapDialogRect(t.rect, baseUnits_));
        // Controls with the Dialog role inherit the window's font, so they need no entry in the
        // map.
        if (t.font != FontRole::Dialog) {
            control->setFont(fonts[t.font]);
        }
        // Takes every control out of the focus chain; SetTabOrder gives focus back to those listed
        // in kTabOrder.
        control->setFocusPolicy(Qt::NoFocus);
        // Key presses go to the focused control before the window, so the filter has to sit on the
        // controls themselves.
        control->installEventFilter(this);
        controls_[t.id] = control;
        if (t.kind == ControlKind::ProgressBar) {
            // SetProgressRange and SetProgressPos use this pointer without a check, so the
            // template must contain a progress bar.
            progress_ = static_cast<QProgressBar*>(control);
        }
    }
}

// Links the controls pairwise in the order of kTabOrder. Each id listed there must also be in
// kControls, because the lookup result is used unchecked.
void QuillonWindow::SetTabOrder() {
    QWidget* previous = nullptr;
    for (const ControlId id : kTabOrder) {
        QWidget* control = Control(id);
        control->setFocusPolicy(Qt::StrongFocus);
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
}

// The handlers are looked up at click time, so they may be set after construction; until then a
// click does nothing. The signal is clicked, not toggled, so SetChecked on the auto-connect box
// does not start its handler and the hub has to call that itself.
void QuillonWindow::ConnectControls() {
    auto button = [this](ControlId id) { return static_cast<QAbstractButton*>(Control(id)); };
    connect(button(ControlId::ReadVersion), &QAbstractButton::clicked, this, [this] {
        if (handlers_.readVersion) {
            handlers_.readVersion();
        }
    });
    connect(button(ControlId::StartDownload), &QAbstractButton::clicked, this, [this] {
        if (handlers_.startDownload) {
            handlers_.startDownload();
        }
    });
    connect(button(ControlId::Open), &QAbstractButton::clicked, this, [this] { OnOpen(); });
    connect(button(ControlId::AutoConnect), &QAbstractButton::clicked, this, [this] {
        if (handlers_.autoConnect) {
            handlers_.autoConnect();
        }
    });
    connect(button(ControlId::Close), &QAbstractButton::clicked, this, [this] {
        if (handlers_.close) {
            handlers_.close();
        }
    });
}

// Must come before the hub's OnInitDialog, which may call ClickReadVersion and would find no
// handler.
void QuillonWindow::SetHandlers(WindowHandlers handlers) {
    handlers_ = std::move(handlers);
}

void QuillonWindow::SetFileChooser(std::function<std::optional<std::string>()> chooser) {
    chooseFile_ = std::move(chooser);
}

void QuillonWindow::BeginClosing() {
    calls_.Close();
}

QWidget* QuillonWindow::Control(ControlId id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// A cancelled choice ends here, so the open handler always receives a path.
void QuillonWindow::OnOpen() {
    const std::optional<std::string> chosen = chooseFile_ ? chooseFile_() : ChooseFileWithDialog();
    if (chosen && handlers_.open) {
        handlers_.open(*chosen);
    }
}

std::optional<std::string> QuillonWindow::ChooseFileWithDialog() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kOpenFilter);
    dialog.setDefaultSuffix(kOpenDefaultSuffix);
    dialog.selectFile(kOpenInitialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toLocal8Bit().toStdString();
}

void QuillonWindow::SetText(ControlId id, std::string_view text) {
    // The text is converted before the call is queued, so the closure owns its copy and does not
    // depend on the caller's buffer. An unknown id gives a null control, which fails every cast
    // and leaves the window unchanged.
    calls_.Run([this, id, text = Q(text)] {
        QWidget* control = Control(id);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(text);
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            group->setTitle(text);
        }
    });
}

void QuillonWindow::SetInt(ControlId id, int value) {
    SetText(id, std::to_string(value));
}

void QuillonWindow::Enable(ControlId id, bool enabled) {
    calls_.Run([this, id, enabled] {
        if (QWidget* control = Control(id)) {
            control->setEnabled(enabled);
        }
    });
}

// Sets only the flag that closeEvent reads; the Close button is a separate control, switched
// through Enable.
void QuillonWindow::EnableCloseMenuItem(bool enabled) {
    calls_.Run([this, enabled] { closeEnabled_ = enabled; });
}

bool QuillonWindow::IsChecked(ControlId id) {
    // The result is shared with the closure because Run can return without the call having run
    // while the window closes; a reference to a local could then dangle. In that case the answer
    // stays false.
    auto checked = std::make_shared<std::atomic<bool>>(false);
    calls_.Run([this, id, checked] {
        if (auto* box = qobject_cast<QCheckBox*>(Control(id))) {
            *checked = box->isChecked();
        }
    });
    return *checked;
}

void QuillonWindow::SetChecked(ControlId id, bool checked) {
    calls_.Run([this, id, checked] {
        if (auto* box = qobject_cast<QCheckBox*>(Control(id))) {
            box->setChecked(checked);
        }
    });
}

void QuillonWindow::SetProgressRange(uint32_t upper) {
    calls_.Run([this, upper] {
        // Picks the smallest whole divisor that surely brings the range within int. An upper of
        // 1000 gives 0 + 1 = 1 and stays 1000; 3000000000 gives 1 + 1 = 2 and a range of
        // 1500000000. SetProgressPos divides by the same number, so the range has to be set before
        // positions are reported.
        progressDivisor_ = upper / kProgressIntMax + 1;
        progress_->setRange(0, static_cast<int>(upper / progressDivisor_));
    });
}

void QuillonWindow::SetProgressPos(uint32_t pos) {
    calls_.Run([this, pos] {
        // QProgressBar ignores values outside its range, so a position past the end is cut to the
        // maximum and shows a full bar.
        progress_->setValue(
            std::min(static_cast<int>(pos / progressDivisor_), progress_->maximum()));
    });
}

// The box runs its own modal loop inside the queued call, so a calling worker waits until the user
// dismisses it.
void QuillonWindow::ShowMessage(std::string_view text, MessageBoxStyle style) {
    calls_.Run([this, text = Q(text), style] {
        const auto icon =
            style == MessageBoxStyle::IconError ? QMessageBox::Critical : QMessageBox::NoIcon;
        QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    });
}

// Calls the handler directly instead of clicking the button, because Qt ignores a programmatic
// click on a disabled button and the hub disables this one during its work.
void QuillonWindow::ClickReadVersion() {
    calls_.Run([this] {
        if (handlers_.readVersion) {
            handlers_.readVersion();
        }
    });
}

bool QuillonWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsDialogKey(*static_cast<QKeyEvent*>(event))) {
        // Returning true stops the event before the control sees it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Catches the same keys when they reach the window itself; QDialog would otherwise close on
// Escape.
void QuillonWindow::keyPressEvent(QKeyEvent* event) {
    if (IsDialogKey(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QuillonWindow::closeEvent(QCloseEvent* event) {
    // While the flag is off, a close request from the title bar is refused and the modal loop goes
    // on.
    if (!closeEnabled_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void QuillonWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The start sequence may have disabled buttons before the window is shown, so focus goes to
    // the first enabled control in tab order. If all are disabled, none is given focus.
    for (const ControlId id : kTabOrder) {
        QWidget* control = Control(id);
        if (control->isEnabled()) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

}  // namespace vantel::qt
