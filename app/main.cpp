/*
 * Passes the command line to quenvarMain and returns its exit code.
 */
#include "app/mainblock.h"

int main(int argc, char* argv[])
{
    return quenvarMain(argc, argv);
}
