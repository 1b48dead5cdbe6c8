#include "app/entry.h"

int main(int argc, char **argv)
{
    return norvellix::norvellix_main(argc, argv);
}
