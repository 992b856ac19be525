// Identifiers of the program's resources (quadrel.rc.in), shared by the resource script and the
// code.
#pragma once

// The program's icon: the first icon of the program file, which Explorer and the title bars show.
#define QUADREL_PROGRAM_ICON 1
