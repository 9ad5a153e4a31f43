/*
 * Builds the About window as one column, a logo above four centred texts, and fixes its size at
 * construction. The static functions supply the wording, and open() shows the finished dialog.
 */
#include "AboutBox.h"

#include "ui/controls/Logo.h"
#include "ui/controls/Theme.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/views/ContentHeight.h"

#include <QShortcut>
#include <QVBoxLayout>

AboutBox::AboutBox(const QString& version, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("About Kivu RFID Bridge"));
    setFont(Theme::font(TextStyle::body));

    auto* logo = new Logo(this);
    logo->setObjectName(QStringLiteral("aboutIcon"));
    logo->setFixedSize(Theme::scaled(64), Theme::scaled(64));

    // Makes one centred label whose text can be selected and copied. The dialog is its parent and
    // so deletes it; the name becomes the object name by which it can be looked up.
    const auto label = [this](const QString& text, const char* name, const QFont& font, bool secondary) {
        auto* shown = new WrappingLabel(text, this);
        shown->setObjectName(QLatin1String(name));
        shown->setFont(font);
        shown->setAlignment(Qt::AlignHCenter);
        shown->setSelectable(true);
        if (secondary)
            makeSecondary(shown);
        return shown;
    };

    auto* layout = new QVBoxLayout(this);
    const int edge = Theme::scaled(20);
    layout->setContentsMargins(edge, edge, edge, edge);
    layout->setSpacing(Theme::scaled(6));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(Theme::scaled(6));
    layout->addWidget(label(QStringLiteral("Kivu RFID Bridge"), "aboutName",
                            Theme::font(TextStyle::title3, QFont::DemiBold), false));
    layout->addWidget(label(versionLine(version), "aboutVersion", Theme::font(TextStyle::callout), true));
    layout->addSpacing(Theme::scaled(8));
    layout->addWidget(label(description(), "aboutDescription", Theme::font(TextStyle::body), false));
    layout->addSpacing(Theme::scaled(8));
    layout->addWidget(label(licences(), "aboutLicences", Theme::font(TextStyle::callout), true));
    const int width = Theme::scaled(contentWidth);
    // Must follow the last addWidget: wrapped text grows taller as the width shrinks, so the
    // height is measured for this exact width with every label in place. A fixed size also means
    // the user can't resize the window, so text added later would need a new measurement.
    setFixedSize(width, freshHeightForWidth(this, width));

    // Escape closes it as any dialog; Ctrl+W as any window.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setObjectName(QStringLiteral("closeAboutShortcut"));
    // close() hides the dialog, and delete-on-close is not set here, so open() can show the same
    // object again.
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

// The version is appended as given: "1.2" reads "Version 1.2".
QString AboutBox::versionLine(const QString& version) {
    return QStringLiteral("Version ") + version;
}

QString AboutBox::description() {
    return QStringLiteral(
        "Checks people in to Kivu events with a tap of their badge on this computer's reader.");
}

QString AboutBox::licences() {
    return QStringLiteral("Set in Inter, under the SIL Open Font License 1.1. "
                          "Icons from Phosphor Icons, under the MIT License.");
}

// Uses show() where QDialog's own open() would make the dialog window-modal. Raising and
// activating bring it forward when it is already open behind another window.
void AboutBox::open() {
    show();
    raise();
    activateWindow();
}
