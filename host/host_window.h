#pragma once

#include <QWidget>

// The terminal's main window: fixed title and initial geometry, so an operator (and a second
// launch looking for it) always finds the same window.
class HostWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Orvanta POS";
    static constexpr int kX = 10;
    static constexpr int kY = 10;
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    explicit HostWindow(QWidget *parent = nullptr);
};
