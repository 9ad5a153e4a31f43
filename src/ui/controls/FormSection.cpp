/*
 * Builds a captioned group of rows: the constructor stacks header, box and optional footer, and
 * addRow() later fills the box from the top down. GroupBox paints only the background and border;
 * the rows and the dividers between them are child widgets on top of it.
 */
#include "FormSection.h"

#include "Accessible.h"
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
        const double radius = Theme::scaledF(7);
        // The one-pixel pen is centred on the path, so half a pixel of inset keeps the whole line
        // inside the widget; on the bare rect its outer half would be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(path, theme.groupBackground());
        painter.setPen(QPen(theme.divider(), 1));
        painter.drawPath(path);
    }
};

} // namespace

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent)
    , m_footer(footer)
    , m_box(new GroupBox(this))
    , m_rows(new QVBoxLayout(m_box)) {
    Accessible::setRole(this, QAccessible::Grouping);
    Accessible::describe(this, header, footer);
    auto* title = new QLabel(header, this);
    title->setObjectName(QStringLiteral("sectionHeader"));
    title->setFont(Theme::font(TextStyle::headline));
    const int inset = Theme::scaled(10);
    title->setContentsMargins(inset, 0, inset, 0);

    m_rows->setContentsMargins(inset, Theme::scaled(2), inset, Theme::scaled(2));
    m_rows->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::scaled(6));
    layout->addWidget(title);
    layout->addWidget(m_box);
    // With no footer there is no label at all, so the layout adds no spacing under the box.
    if (!footer.isEmpty()) {
        auto* note = new QLabel(footer, this);
        note->setObjectName(QStringLiteral("sectionFooter"));
        note->setFont(Theme::font(TextStyle::callout));
        note->setWordWrap(true);
        note->setContentsMargins(inset, 0, inset, 0);
        makeSecondary(note);
        layout->addWidget(note);
    }
}

void FormSection::addRow(QWidget* row) {
    // The count is tested before it goes up: the first row gets no divider, and three rows get
    // two.
    if (m_rowCount++ > 0)
        m_rows->addWidget(new Divider(m_box));
    row->setParent(m_box);
    m_rows->addWidget(row);
}
