#pragma once
// The picture shown in place of a photo that cannot be shown: 105 by 105, "Unable To
// Display" above "May Be Corupt", built into the program.

#include "picture/JPEGImage.h"

const TJPEGImage& ErrorPicture();
