/* A SANE backend standing for a scanner reached through saned on another computer: like the
   "net" backend, it offers its device only when the caller asks for network devices too
   (sane_get_devices with local_only false). It scans nothing. Loaded by SANE's dll backend as
   "tolmremote" from LD_LIBRARY_PATH, which names its device "tolmremote:scanner.example". */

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

void sane_tolmremote_close(SANE_Handle handle)
{
    (void)handle;
}

const SANE_Option_Descriptor *sane_tolmremote_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    (void)handle;
    (void)option;
    return NULL;
}

SANE_Status sane_tolmremote_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void *value,
                                           SANE_Int *info)
{
    (void)handle;
    (void)option;
    (void)action;
    (void)value;
    (void)info;
    return SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_tolmremote_get_parameters(SANE_Handle handle, SANE_Parameters *parameters)
{
    (void)handle;
    (void)parameters;
    return SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_tolmremote_start(SANE_Handle handle)
{
    (void)handle;
    return SANE_STATUS_IO_ERROR;
}

SANE_Status sane_tolmremote_read(SANE_Handle handle, SANE_Byte *data, SANE_Int maxLength, SANE_Int *length)
{
    (void)handle;
    (void)data;
    (void)maxLength;
    if (length)
        *length = 0;
    return SANE_STATUS_EOF;
}

void sane_tolmremote_cancel(SANE_Handle handle)
{
    (void)handle;
}

SANE_Status sane_tolmremote_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking)
{
    (void)handle;
    (void)nonBlocking;
    return SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_tolmremote_get_select_fd(SANE_Handle handle, SANE_Int *fd)
{
    (void)handle;
    (void)fd;
    return SANE_STATUS_UNSUPPORTED;
}
