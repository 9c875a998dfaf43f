/*
 * Runs the shared test main on a QApplication, which widgets need.
 */
#include "test_main.h"

#include <QApplication>

int main(int argc, char **argv)
{
    return runAllTests<QApplication>(argc, argv);
}
