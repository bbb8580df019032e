/* A SANE backend standing for a scanner reached through saned on another computer: like the
   "net" backend, it offers its device only when the caller asks for network devices too
   (sane_get_devices with local_only false). It scans nothing. Loaded by SANE's dll backend as
   "tolmremote" from LD_LIBRARY_PATH, which names its device "tolmremote:scanner.example". Its
   device cannot be opened, so SANE never asks for the other operations of a backend. */

#include <sane/sane.h>

#include <stddef.h>

static const SANE_Device remoteScanner = {"scanner.example", "Network", "Scanner on saned",
                                          "flatbed scanner"};
static const SANE_Device *withRemote[] = {&remoteScanner, NULL};
static const SANE_Device *none[] = {NULL};

SANE_Status sane_tolmremote_init(SANE_Int *version, SANE_Auth_Callback authorize)
{
    (void)authorize;
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_tolmremote_exit(void)
{
}

SANE_Status sane_tolmremote_get_devices(const SANE_Device ***list, SANE_Bool localOnly)
{
    *list = localOnly ? none : withRemote;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_tolmremote_open(SANE_String_Const name, SANE_Handle *handle)
{
    (void)name;
    (void)handle;
    return SANE_STATUS_IO_ERROR;
}
