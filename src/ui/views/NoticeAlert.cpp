#include "NoticeAlert.h"

#include <QLabel>
#include <QPushButton>

NoticeAlert::NoticeAlert(BridgeModel* model, QWidget* parent)
    : QMessageBox(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("noticeAlert"));
    setAttribute(Qt::WA_WindowPropagation);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Kivu RFID Bridge"));
    setIcon(QMessageBox::NoIcon);
    setTextFormat(Qt::PlainText);
    QPushButton* ok = addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("noticeOkButton"));
    setDefaultButton(ok);
    setEscapeButton(ok);
    connect(this, &QMessageBox::finished, this, &NoticeAlert::dismissed);
}

void NoticeAlert::setNotice(const BridgeModel::Notice& notice) {
    setText(notice.title);
    setInformativeText(notice.message);
    // Agent messages are shown as they are, never read as markup.
    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

void NoticeAlert::withdraw() {
    m_withdrawn = true;
    done(0);
}

void NoticeAlert::dismissed() {
    if (!m_withdrawn && m_model->notice())
        m_model->setNotice(std::nullopt);
}
