#pragma once

#include <QDialog>
#include <QList>

class QPushButton;
class WrappingLabel;

// The application's one alert: its icon, a bold title, the body text and buttons on the right,
// the default one filled. Return presses the default button and Escape the cancel button. It
// shows over the window it belongs to, blocking that window but not the menus, or centred on
// the screen when no window is open.
class AlertView : public QDialog {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 260;
    static constexpr int maximumWidth = 420;

    enum class Role { defaultAction, cancel, other };

    // `covered` is the window content the alert belongs to, or null for none.
    AlertView(const QString& title, const QString& body, QWidget* covered);

    // Buttons are added from the right: the first one added is the rightmost.
    QPushButton* addButton(const QString& text, Role role);
    void setTexts(const QString& title, const QString& body);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString body() const;
    [[nodiscard]] QPushButton* defaultButton() const { return m_default; }
    [[nodiscard]] QPushButton* cancelButton() const;
    // The button that closed the alert, or null while it is open or when it was withdrawn.
    [[nodiscard]] QPushButton* clickedButton() const { return m_clicked; }

    // Shows the alert and returns at once; finished() follows when a button closes it.
    void present();
    // Shows the alert and returns the button that closed it. The rest of the application keeps
    // running meanwhile, menus included.
    QPushButton* run();

    // Escape, or the window's close button: the cancel button, or the only button there is.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitWidth();
    void clicked(QPushButton* button);

    QWidget* m_covered;
    WrappingLabel* m_title;
    WrappingLabel* m_body;
    QWidget* m_buttonRow;
    QList<QPushButton*> m_buttons;
    QPushButton* m_default = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_clicked = nullptr;
};
