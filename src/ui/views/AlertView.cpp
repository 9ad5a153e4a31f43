/*
 * Sets an icon beside a title, body text and a row of buttons, and fixes the window's size to fit
 * them. A caller constructs the alert, adds buttons, then calls present() or run(); changing the
 * texts or adding a button refits the window through fitWidth(). Mouse, Return and Escape all
 * arrive as a click on a button, which clicked() records before closing the dialog.
 */
#include "AlertView.h"

#include "ContentHeight.h"
#include "ui/controls/Accessible.h"
#include "ui/controls/Logo.h"
#include "ui/controls/ProminentButton.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/SheetPresentation.h"
#include "ui/controls/Theme.h"
#include "ui/controls/WrappingLabel.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {
constexpr int margin = 20;
constexpr int iconSize = 64;
constexpr int iconGap = 16;
} // namespace

AlertView::AlertView(const QString& title, const QString& body, QWidget* covered)
    : QDialog(covered)
    , m_covered(covered)
    , m_title(new WrappingLabel(this))
    , m_body(new WrappingLabel(this))
    , m_buttonRow(new QWidget(this)) {
    setObjectName(QStringLiteral("alert"));
    // Lets this separate window inherit the font and palette of its parent.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("Kivu RFID Bridge"));
    setFont(Theme::font(TextStyle::body));
    if (covered)
        new SheetPresentation(this, covered);

    auto* icon = new Logo(this);
    icon->setObjectName(QStringLiteral("alertIcon"));
    icon->setFixedSize(Theme::scaled(iconSize), Theme::scaled(iconSize));
    m_title->setObjectName(QStringLiteral("alertTitle"));
    m_title->setFont(Theme::font(TextStyle::headline));
    m_body->setObjectName(QStringLiteral("alertBody"));
    m_body->setFont(Theme::font(TextStyle::callout));
    m_body->setSelectable(true);
    m_buttonRow->setObjectName(QStringLiteral("alertButtons"));
    auto* buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(Theme::scaled(12));
    // The stretch must stay at index 0: it pushes the buttons to the right, and addButton()
    // inserts just after it.
    buttons->addStretch(1);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(Theme::scaled(8));
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    texts->addSpacing(Theme::scaled(12));
    texts->addWidget(m_buttonRow);

    auto* layout = new QHBoxLayout(this);
    const int edge = Theme::scaled(margin);
    layout->setContentsMargins(edge, edge, edge, edge);
    layout->setSpacing(Theme::scaled(iconGap));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);

    setTexts(title, body);
}

void AlertView::setTexts(const QString& title, const QString& body) {
    m_title->setText(title);
    m_body->setText(body);
    // A hidden body takes no room in the layout and is left out of the width.
    m_body->setVisible(!body.isEmpty());
    Accessible::describe(this, title, body);
    fitWidth();
}

QString AlertView::title() const {
    return m_title->text();
}

QString AlertView::body() const {
    return m_body->text();
}

QPushButton* AlertView::addButton(const QString& text, Role role) {
    QPushButton* button = nullptr;
    // Only the first default button is filled and answers Return; a later one with the same role
    // becomes a plain button.
    if (role == Role::defaultAction && !m_default) {
        auto* filled = new ProminentButton(text, 0, m_buttonRow);
        filled->setRegularSize();
        button = filled;
        m_default = button;
    } else {
        button = new PushButton(text, m_buttonRow);
        if (role == Role::cancel && !m_cancel)
            m_cancel = button;
    }
    // QDialog would otherwise move the default to whichever button has focus, while
    // keyPressEvent() presses m_default alone.
    button->setAutoDefault(false);
    // Added from the right, so each new button goes in just after the stretch.
    static_cast<QHBoxLayout*>(m_buttonRow->layout())->insertWidget(1, button);
    m_buttons.append(button);
    connect(button, &QPushButton::clicked, this, [this, button] { clicked(button); });
    fitWidth();
    return button;
}

QPushButton* AlertView::cancelButton() const {
    if (m_cancel)
        return m_cancel;
    // A lone button doubles as cancel. With no buttons, or several and none marked cancel, there
    // is nothing for Escape to press.
    return m_buttons.size() == 1 ? m_buttons.first() : nullptr;
}

void AlertView::fitWidth() {
    // As wide as the longer text wants, within what a Mac alert allows; the height follows.
    const int buttonsWidth = m_buttonRow->sizeHint().width();
    // isVisibleTo() also gives the right answer before the alert is shown, when isVisible() would
    // be false.
    const int textWidth =
        std::max({m_title->sizeHint().width(), m_body->isVisibleTo(this) ? m_body->sizeHint().width() : 0,
                  buttonsWidth});
    // At text scale 1 the margins, icon and gap take 120. Text wanting 200 gives 320, 100 gives
    // 220 and is raised to 260, and 400 gives 520 and is cut to 420, so it wraps.
    const int width = std::clamp(textWidth + Theme::scaled(2 * margin + iconSize + iconGap),
                                 Theme::scaled(minimumWidth), Theme::scaled(maximumWidth));
    // Sizes remembered by the layouts may predate the latest text or button, so the height is
    // measured afresh.
    setFixedSize(width, freshHeightForWidth(this, width));
}

void AlertView::present() {
    fitWidth();
    SheetPresentation::place(this, m_covered);
    show();
    raise();
    activateWindow();
}

QPushButton* AlertView::run() {
    QEventLoop loop;
    // Connected before the alert is shown, so that no closing is missed. The alert must outlive
    // the loop, as m_clicked is read afterwards.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    present();
    loop.exec();
    return m_clicked;
}

void AlertView::clicked(QPushButton* button) {
    // Recorded first, because done() emits finished() and its listeners may ask for
    // clickedButton(). A lone button not marked cancel gives Accepted, even when Escape pressed
    // it.
    m_clicked = button;
    done(button == m_cancel ? QDialog::Rejected : QDialog::Accepted);
}

// Without a cancel button the alert stays open, because the base class's reject() is not called.
void AlertView::reject() {
    if (QPushButton* cancel = cancelButton())
        cancel->click();
}

void AlertView::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad arrives with the keypad modifier set.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_default && m_default->isEnabled())
                m_default->click();
            // The key is used up even when no default button can be pressed, so QDialog does not
            // act on it.
            return;
        case Qt::Key_Escape:
            reject();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}
