/* A SANE backend standing for a local scanner that stops answering in the middle of a page: its
   sane_read never returns, and a cancel does not reach it. Loaded by SANE's dll backend as
   "tolmstall" from LD_LIBRARY_PATH, which names its device "tolmstall:scanner". The device opens
   only while the environment variable TOLMSTALL_FD names a descriptor open for writing: when a
   read begins, the backend writes the reading process's id there, one line, so that a test
   knows the read is under way and which process holds it. The device offers no settings and
   scans one small grey page. Its search stops answering too while TOLMSTALL_LIST_FD names a
   descriptor open for writing: the process that asks for the devices writes its id there, one
   line, and waits for ever. */

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static const SANE_Device stallingScanner = {"scanner", "Stalling", "Scanner that stops answering",
                                            "flatbed scanner"};
static const SANE_Device *deviceList[] = {&stallingScanner, NULL};
static int theHandle;

static const SANE_Option_Descriptor optionCount = {
    SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS, SANE_TYPE_INT,
    SANE_UNIT_NONE,        sizeof(SANE_Word),      SANE_CAP_SOFT_DETECT,  SANE_CONSTRAINT_NONE,
    {NULL}};

SANE_Status sane_tolmstall_init(SANE_Int *version, SANE_Auth_Callback authorize)
{
    (void)authorize;
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_tolmstall_exit(void)
{
}

/* Writes the calling process's id to the descriptor named by the environment variable. */
static int reportProcess(const char *variable)
{
    char line[32];
    const int size = snprintf(line, sizeof line, "%ld\n", (long)getpid());
    return write(atoi(getenv(variable)), line, (size_t)size) == size;
}

SANE_Status sane_tolmstall_get_devices(const SANE_Device ***list, SANE_Bool localOnly)
{
    (void)localOnly;
    if (getenv("TOLMSTALL_LIST_FD") && reportProcess("TOLMSTALL_LIST_FD")) {
        for (;;)
            pause();
    }
    *list = deviceList;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_tolmstall_open(SANE_String_Const name, SANE_Handle *handle)
{
    (void)name;
    if (!getenv("TOLMSTALL_FD"))
        return SANE_STATUS_IO_ERROR;
    *handle = &theHandle;
    return SANE_STATUS_GOOD;
}

void sane_tolmstall_close(SANE_Handle handle)
{
    (void)handle;
}

const SANE_Option_Descriptor *sane_tolmstall_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    (void)handle;
    return option == 0 ? &optionCount : NULL;
}

SANE_Status sane_tolmstall_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void *value,
                                          SANE_Int *info)
{
    (void)handle;
    if (info)
        *info = 0;
    if (option != 0 || action != SANE_ACTION_GET_VALUE)
        return SANE_STATUS_INVAL;
    *(SANE_Word *)value = 1;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_tolmstall_get_parameters(SANE_Handle handle, SANE_Parameters *params)
{
    (void)handle;
    params->format = SANE_FRAME_GRAY;
    params->last_frame = SANE_TRUE;
    params->bytes_per_line = 10;
    params->pixels_per_line = 10;
    params->lines = 10;
    params->depth = 8;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_tolmstall_start(SANE_Handle handle)
{
    (void)handle;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_tolmstall_read(SANE_Handle handle, SANE_Byte *data, SANE_Int maxLength, SANE_Int *length)
{
    (void)handle;
    (void)data;
    (void)maxLength;
    *length = 0;
    if (!reportProcess("TOLMSTALL_FD"))
        return SANE_STATUS_IO_ERROR;
    for (;;)
        pause();
}

void sane_tolmstall_cancel(SANE_Handle handle)
{
    (void)handle;
}

SANE_Status sane_tolmstall_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking)
{
    (void)handle;
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

SANE_Status sane_tolmstall_get_select_fd(SANE_Handle handle, SANE_Int *fd)
{
    (void)handle;
    (void)fd;
    return SANE_STATUS_UNSUPPORTED;
}
