// The anchor of the start-up benchmark: a bare Qt window, linked with
// nothing but Qt Widgets.
#include "FirstFrame.h"

int main(int argc, char **argv)
{
    return firstframe::bareWindow(argc, argv);
}
