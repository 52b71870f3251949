#include "read_key.h"

#include <conio.h>

#include <iostream>

// The Windows console raises no signal for a closed pipe: a failed write is already just
// an error of the stream.
void ignore_broken_pipes() {}

int read_key()
{
    std::cout.flush();
    return _getch();
}
