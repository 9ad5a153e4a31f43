#pragma once

#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <map>

// Plain text that never runs past its edge: lines break between words, and a word longer than
// the line (an identifier, a long number, a version) breaks wherever it has to. Its height
// follows its width. When selectable, the user can select the text with the mouse and copy it.
class WrappingLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QString selectedText() const;

    void setAlignment(Qt::Alignment alignment);
    void setSelectable(bool selectable);
    [[nodiscard]] bool isSelectable() const { return m_selectable; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

public Q_SLOTS:
    void copy() const;
    void selectAll();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void relayout();
    void layOutAt(int width) const;
    [[nodiscard]] int positionAt(const QPoint& point) const;

    QString m_text;
    bool m_selectable = false;
    // One document serves painting, hit-testing and measuring; it is laid out again only when
    // asked for a width it does not already have.
    mutable QTextDocument m_document;
    mutable int m_laidOutWidth = -1;
    mutable std::map<int, int> m_heights;
    QTextCursor m_cursor;
};
