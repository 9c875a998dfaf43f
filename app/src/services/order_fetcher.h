#pragma once

#include "server/dto/order.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// Reads one order from the server by its id.
using OrderFetcher = std::function<QCoro::Task<Order>(QString orderId)>;
