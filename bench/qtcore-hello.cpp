// The floor of a Qt command-line program's start-up: a QCoreApplication that prints a line and exits.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::puts("hello");
    return 0;
}
