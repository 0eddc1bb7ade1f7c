#include "windows/Unit1.h"

TForm1* Form1 = nullptr;
