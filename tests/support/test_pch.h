#pragma once
// Precompiled once for test_support and reused by every test executable: the headers most test
// files include, the application's widely used ones among them. clang reads from a precompiled
// header only what a file uses, so a test batch pays for little more than its own code; most of a
// batch's time went into parsing these and instantiating their templates again.
#include "../../cmake/pos_pch.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <QCoroSignal>
#include <QCoroTask>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "root_fixture.h"
#include "row_name.h"
#include "settled_picture.h"
#include "temp_dir.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/service_container.h"
#include "platform/crash_report_recorder.h"
#include "server/app_http_exception.h"
#include "server/dto/order.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"
#include "server/order_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/services/broadcast_service.h"
#include "utils/completion_signal.h"
