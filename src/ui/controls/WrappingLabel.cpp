/*
 * Draws, measures and selects plain text through one QTextDocument. Painting, hit-testing and
 * measuring share that document and ask layOutAt() for the width they need, since a parent layout
 * may try several widths before one is painted. Changes of text, font or alignment end in
 * relayout(), which forgets the measured heights and tells the parent layout. Mouse and keyboard
 * handlers only move m_cursor, whose anchor and position are the selection that painting and
 * copying read.
 */
#include "WrappingLabel.h"

#include "Accessible.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

#include <cmath>

WrappingLabel::WrappingLabel(QWidget* parent)
    : WrappingLabel(QString(), parent) {}

// m_cursor is built on m_document, so the document must stay declared before it in the class.
WrappingLabel::WrappingLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_cursor(&m_document) {
    // The document's own margin would shift the text and add to its size; only the widget's
    // contents margins inset it.
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);
    // The document keeps its own font and does not follow the widget's, so changeEvent() repeats
    // this step.
    m_document.setDefaultFont(font());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Accessible::setRole(this, QAccessible::StaticText);
    setText(text);
}

void WrappingLabel::setText(const QString& text) {
    // An unchanged text keeps the user's selection. An empty document always goes on, so the
    // constructor's empty text still gets its accessible description.
    if (text == m_text && !m_document.isEmpty())
        return;
    m_text = text;
    // Outside text is shown as it is, never read as markup.
    m_document.setPlainText(text);
    // A fresh cursor drops any selection made in the previous text.
    m_cursor = QTextCursor(&m_document);
    Accessible::describe(this, text, accessibleDescription());
    relayout();
}

QString WrappingLabel::selectedText() const {
    QString selected = m_cursor.selectedText();
    // QTextCursor marks paragraph and line breaks with Unicode separators, which become ordinary
    // newlines for the clipboard.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    selected.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return selected;
}

void WrappingLabel::setAlignment(Qt::Alignment alignment) {
    // Starting from the present option keeps the wrap mode set in the constructor.
    QTextOption option = m_document.defaultTextOption();
    option.setAlignment(alignment);
    m_document.setDefaultTextOption(option);
    relayout();
}

void WrappingLabel::setSelectable(bool selectable) {
    m_selectable = selectable;
    // Selectable text takes focus from a click, so that Copy finds it, but is not a Tab stop.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    if (selectable)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
}

void WrappingLabel::relayout() {
    m_heights.clear();
    m_laidOutWidth = -1;
    updateGeometry();
    update();
}

void WrappingLabel::layOutAt(int width) const {
    if (width == m_laidOutWidth)
        return;
    m_document.setTextWidth(width);
    m_laidOutWidth = width;
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // With side margins of 5 each, a width of 210 leaves 200 for text, while a width of 6 would
    // leave -4 and becomes 1. A negative text width would turn wrapping off.
    const int textWidth = std::max(1, width - margins.left() - margins.right());
    if (const auto known = m_heights.find(textWidth); known != m_heights.end())
        return known->second;
    layOutAt(textWidth);
    // Rounded up so that the last line is not cut: 33.2 becomes 34 before the margins are added.
    const int height =
        static_cast<int>(std::ceil(m_document.size().height())) + margins.top() + margins.bottom();
    m_heights.emplace(textWidth, height);
    return height;
}

QSize WrappingLabel::sizeHint() const {
    // The whole text on one line; a layout narrower than that gets more lines instead.
    layOutAt(-1);
    const QMargins margins = contentsMargins();
    const int width = static_cast<int>(std::ceil(m_document.idealWidth())) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const int width = fontMetrics().horizontalAdvance(QLatin1Char('W')) * 2;
    return {width, fontMetrics().height()};
}

void WrappingLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The base class has already handled the change here, so font() is the new one.
    if (event->type() == QEvent::FontChange) {
        m_document.setDefaultFont(font());
        relayout();
    }
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    // The last measurement may have left the document at another width.
    layOutAt(area.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document layout draws unformatted text in the palette's Text colour, so the widget's
    // foreground role is copied there. Without this, a label dimmed through its role would be
    // drawn in the normal colour.
    context.palette.setColor(
        QPalette::Text,
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    if (m_cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_cursor;
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selection.format.setBackground(palette().brush(group, QPalette::Highlight));
        selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    // The document draws from its own origin, so the clip below is given in translated
    // coordinates.
    painter.translate(area.topLeft());
    context.clip = QRectF(0, 0, area.width(), area.height());
    m_document.documentLayout()->draw(&painter, context);
}

int WrappingLabel::positionAt(const QPoint& point) const {
    const QRect area = contentsRect();
    layOutAt(area.width());
    // A fuzzy hit takes the nearest character when the point is beside the text; a miss, reported
    // as -1, becomes the start.
    const int position = m_document.documentLayout()->hitTest(point - area.topLeft(), Qt::FuzzyHit);
    return std::max(0, position);
}

void WrappingLabel::mousePressEvent(QMouseEvent* event) {
    if (!m_selectable || event->button() != Qt::LeftButton) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int position = positionAt(event->position().toPoint());
    // Shift keeps the anchor and extends the selection. A plain press moves anchor and position
    // together, which clears the selection and sets where a drag starts.
    if (event->modifiers() & Qt::ShiftModifier)
        m_cursor.setPosition(position, QTextCursor::KeepAnchor);
    else
        m_cursor.setPosition(position);
    update();
}

void WrappingLabel::mouseMoveEvent(QMouseEvent* event) {
    // buttons() is the state held during the move; button() is empty for move events.
    if (!m_selectable || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    m_cursor.setPosition(positionAt(event->position().toPoint()), QTextCursor::KeepAnchor);
    update();
}

void WrappingLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_selectable || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The word is looked up around the cursor, so it has to be moved first.
    m_cursor.setPosition(positionAt(event->position().toPoint()));
    m_cursor.select(QTextCursor::WordUnderCursor);
    update();
}

// A label that is not selectable passes even Copy on to the base class.
void WrappingLabel::keyPressEvent(QKeyEvent* event) {
    if (m_selectable && event->matches(QKeySequence::Copy))
        copy();
    else if (m_selectable && event->matches(QKeySequence::SelectAll))
        selectAll();
    else
        QWidget::keyPressEvent(event);
}

void WrappingLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_selectable) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    QAction* copyItem = menu.addAction(QStringLiteral("Copy"), this, &WrappingLabel::copy);
    // exec() blocks until the menu closes, so the selection is judged once, as the menu opens.
    copyItem->setEnabled(m_cursor.hasSelection());
    menu.addAction(QStringLiteral("Select All"), this, &WrappingLabel::selectAll);
    menu.exec(event->globalPos());
}

void WrappingLabel::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The selection is painted in the inactive highlight once focus is gone.
    update();
}

void WrappingLabel::copy() const {
    const QString selected = selectedText();
    // With nothing selected, the clipboard keeps what it had.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

void WrappingLabel::selectAll() {
    m_cursor.select(QTextCursor::Document);
    update();
}
