#pragma once

#include "status/Rows.h"

#include <QWidget>

class Badge;
class Logo;
class QLabel;
class WrappingLabel;

// The top of the window: the logo, the product name, who is signed in, and the overall verdict.
class HeaderView : public QWidget {
    Q_OBJECT

public:
    explicit HeaderView(QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    void setVerdict(const Row& overall);

private:
    Logo* m_logo;
    QLabel* m_name;
    WrappingLabel* m_subtitle;
    Badge* m_verdict;
};
