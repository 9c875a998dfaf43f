/*
 * Runs the shared test main on a QGuiApplication, which cannot host widgets.
 */
#include "test_main.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    return runAllTests<QGuiApplication>(argc, argv);
}
