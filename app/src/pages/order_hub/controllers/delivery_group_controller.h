#pragma once

#include <QObject>

// The order hub's delivery groups; registered at start-up, looked up by nothing yet.
class DeliveryGroupContorller : public QObject
{
    Q_OBJECT

public:
    DeliveryGroupContorller() = default;
};
