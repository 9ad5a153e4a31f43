#pragma once

#include <QDialog>

class BridgeModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The sheet over the main window while a sign-in runs: it tells the user to finish in the
// browser, can cancel the sign-in, and can open the page again. When no browser could be
// opened it says so and shows the page's address, to select or copy, so the sign-in never
// dead-ends. It never closes itself; the window closes it once the sign-in process has ended.
class SignInSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int contentWidth = 420;

    // Blocks `parent`, the window content it covers, while it is up; the application's menus
    // and other windows keep working.
    explicit SignInSheet(BridgeModel* model, QWidget* parent = nullptr);

    // Shows the sheet over its window.
    void present();

    // Escape and the window's close button both mean Cancel: the sign-in is asked to stop, and
    // the sheet stays until it has.
    void reject() override;

    static const QString openedText;
    static const QString failedText;

private:
    void sync();
    void copyAddress();

    BridgeModel* m_model;
    QLabel* m_explanation;
    QWidget* m_addressRow;
    QLineEdit* m_address;
    QPushButton* m_copy;
    QPushButton* m_cancel;
    QPushButton* m_reopen;
    bool m_showsFailure = false;
};
