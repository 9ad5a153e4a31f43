#include "FormSection.h"

#include "Divider.h"
#include "Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The rounded box behind a section's rows.
class GroupBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(path, theme.groupBackground());
        painter.setPen(QPen(theme.divider(), 1));
        painter.drawPath(path);
    }
};

} // namespace

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent)
    , m_box(new GroupBox(this))
    , m_rows(new QVBoxLayout(m_box)) {
    auto* title = new QLabel(header, this);
    title->setObjectName(QStringLiteral("sectionHeader"));
    title->setFont(Theme::font(TextStyle::headline));
    title->setContentsMargins(10, 0, 10, 0);

    m_rows->setContentsMargins(10, 2, 10, 2);
    m_rows->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(title);
    layout->addWidget(m_box);
    if (!footer.isEmpty()) {
        auto* note = new QLabel(footer, this);
        note->setObjectName(QStringLiteral("sectionFooter"));
        note->setFont(Theme::font(TextStyle::callout));
        note->setWordWrap(true);
        note->setContentsMargins(10, 0, 10, 0);
        makeSecondary(note);
        layout->addWidget(note);
    }
}

void FormSection::addRow(QWidget* row) {
    if (m_rowCount++ > 0)
        m_rows->addWidget(new Divider(m_box));
    row->setParent(m_box);
    m_rows->addWidget(row);
}
