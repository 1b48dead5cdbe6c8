// Must not build: the core layer has no widgets. The layer test expects this compile to fail.
#include "core/database/database.h"

#include <QWidget>

int main()
{
    QWidget widget;
    return 0;
}
