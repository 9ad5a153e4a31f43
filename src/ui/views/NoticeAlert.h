#pragma once

#include "AlertView.h"
#include "model/BridgeModel.h"

// The alert that shows the model's notice, with its single "OK" button. However it is dismissed,
// it clears the notice, so it does not come back until a new one is published.
class NoticeAlert : public AlertView {
    Q_OBJECT

public:
    NoticeAlert(BridgeModel* model, QWidget* covered);

    // Shows the notice's title and message verbatim; a newer notice replaces the texts.
    void setNotice(const BridgeModel::Notice& notice);
    // Closes the alert because the model no longer holds a notice; nothing is written back.
    void withdraw();

private:
    void dismissed();

    BridgeModel* m_model;
    bool m_withdrawn = false;
};
