/*
 * One instance for the whole process; every entry starts null until a registration sets it.
 */
#include "files/hooks.h"

FilesHooks g_filesHooks;
