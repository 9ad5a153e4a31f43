/*
 * Shows a notice and, through the finished signal, clears it from the model unless withdraw()
 * closed the alert.
 */
#include "NoticeAlert.h"

#include <QPushButton>

NoticeAlert::NoticeAlert(BridgeModel* model, QWidget* covered)
    : AlertView(QString(), QString(), covered)
    , m_model(model) {
    setObjectName(QStringLiteral("noticeAlert"));
    addButton(QStringLiteral("OK"), Role::defaultAction)->setObjectName(QStringLiteral("noticeOkButton"));
    connect(this, &QDialog::finished, this, &NoticeAlert::dismissed);
}

void NoticeAlert::setNotice(const BridgeModel::Notice& notice) {
    setTexts(notice.title, notice.message);
}

void NoticeAlert::withdraw() {
    // Set before done(), which emits finished and so runs dismissed(). It is never reset: a
    // withdrawn alert is not reused.
    m_withdrawn = true;
    done(0);
}

void NoticeAlert::dismissed() {
    if (!m_withdrawn && m_model->notice())
        m_model->setNotice(std::nullopt);
}
