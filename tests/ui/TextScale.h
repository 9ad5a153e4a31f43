#pragma once

#include "ui/controls/Theme.h"

// The type scale for the length of one test; widgets built meanwhile take it.
class TextScale {
public:
    explicit TextScale(double scale)
        : m_previous(Theme::textScale()) {
        Theme::setTextScale(scale);
    }
    ~TextScale() { Theme::setTextScale(m_previous); }
    TextScale(const TextScale&) = delete;
    TextScale& operator=(const TextScale&) = delete;

private:
    double m_previous;
};
