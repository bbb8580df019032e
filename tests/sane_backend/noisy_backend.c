/* A SANE backend standing for a scanner whose driver talks on standard output: every call
   writes a line there, through the C library and straight to the descriptor, bytes that would
   break anything else carried on that output. Loaded by SANE's dll backend as "tolmnoisy" from
   LD_LIBRARY_PATH, which names its device "tolmnoisy:scanner". It offers no settings and feeds
   pages from its document feeder: grey pages of 24 × 16 pixels, page n (from 1) of the value
   n × 40, until its feeder holds no more (three pages). While the environment variable
   TOLMNOISY_FD names a descriptor open for writing, it writes the scanning process's id there,
   one line, when the scan asks for the second page, so that a test knows the first has been
   handed on, and then says that its feeder is empty. */

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kWidth = 24, kHeight = 16, kPages = 3 };

static const SANE_Device noisyScanner = {"scanner", "Noisy", "Scanner that talks", "sheetfed scanner"};
static const SANE_Device *deviceList[] = {&noisyScanner, NULL};
static int theHandle;
static int page;   /* the page being scanned, from 1; 0 before the first */
static int offset; /* bytes of the page handed out */

static SANE_String_Const feederOnly[] = {"ADF", NULL};

static const SANE_Option_Descriptor options[] = {
    {SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS, SANE_TYPE_INT, SANE_UNIT_NONE,
     sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {NULL}},
    {SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE, SANE_DESC_SCAN_SOURCE, SANE_TYPE_STRING, SANE_UNIT_NONE, 4,
     SANE_CAP_SOFT_DETECT | SANE_CAP_SOFT_SELECT, SANE_CONSTRAINT_STRING_LIST, {(void *)feederOnly}},
};

static void talk(const char *what)
{
    printf("tolmnoisy: %s\n", what);
    fflush(stdout);
    const char raw[] = "\x01\x02\x03 tolmnoisy: raw bytes\n";
    if (write(STDOUT_FILENO, raw, sizeof raw - 1) < 0) {
        /* nothing to do about it */
    }
}

SANE_Status sane_tolmnoisy_init(SANE_Int *version, SANE_Auth_Callback authorize)
{
    (void)authorize;
    talk("init");
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_tolmnoisy_exit(void)
{
    talk("exit");
}

SANE_Status sane_tolmnoisy_get_devices(const SANE_Device ***list, SANE_Bool localOnly)
{
    (void)localOnly;
    talk("get_devices");
    *list = deviceList;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_tolmnoisy_open(SANE_String_Const name, SANE_Handle *handle)
{
    (void)name;
    talk("open");
    page = 0;
    *handle = &theHandle;
    return SANE_STATUS_GOOD;
}

void sane_tolmnoisy_close(SANE_Handle handle)
{
    (void)handle;
    talk("close");
}

const SANE_Option_Descriptor *sane_tolmnoisy_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    (void)handle;
    talk("get_option_descriptor");
    return option >= 0 && option < 2 ? &options[option] : NULL;
}

SANE_Status sane_tolmnoisy_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void *value,
                                          SANE_Int *info)
{
    (void)handle;
    talk("control_option");
    if (info)
        *info = 0;
    if (action != SANE_ACTION_GET_VALUE)
        return SANE_STATUS_INVAL;
    if (option == 0) {
        *(SANE_Word *)value = 2;
        return SANE_STATUS_GOOD;
    }
    if (option == 1) {
        strcpy((char *)value, "ADF");
        return SANE_STATUS_GOOD;
    }
    return SANE_STATUS_INVAL;
}

SANE_Status sane_tolmnoisy_get_parameters(SANE_Handle handle, SANE_Parameters *params)
{
    (void)handle;
    talk("get_parameters");
    params->format = SANE_FRAME_GRAY;
    params->last_frame = SANE_TRUE;
    params->bytes_per_line = kWidth;
    params->pixels_per_line = kWidth;
    params->lines = kHeight;
    params->depth = 8;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_tolmnoisy_start(SANE_Handle handle)
{
    (void)handle;
    talk("start");
    if (page == 1 && getenv("TOLMNOISY_FD")) {
        char line[32];
        const int size = snprintf(line, sizeof line, "%ld\n", (long)getpid());
        if (write(atoi(getenv("TOLMNOISY_FD")), line, (size_t)size) != size)
            return SANE_STATUS_IO_ERROR;
        return SANE_STATUS_NO_DOCS;
    }
    if (page == kPages)
        return SANE_STATUS_NO_DOCS;
    ++page;
    offset = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_tolmnoisy_read(SANE_Handle handle, SANE_Byte *data, SANE_Int maxLength, SANE_Int *length)
{
    (void)handle;
    talk("read");
    const int left = kWidth * kHeight - offset;
    if (left == 0) {
        *length = 0;
        return SANE_STATUS_EOF;
    }
    *length = maxLength < left ? maxLength : left;
    memset(data, page * 40, (size_t)*length);
    offset += *length;
    return SANE_STATUS_GOOD;
}

void sane_tolmnoisy_cancel(SANE_Handle handle)
{
    (void)handle;
    talk("cancel");
}

SANE_Status sane_tolmnoisy_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking)
{
    (void)handle;
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

SANE_Status sane_tolmnoisy_get_select_fd(SANE_Handle handle, SANE_Int *fd)
{
    (void)handle;
    (void)fd;
    return SANE_STATUS_UNSUPPORTED;
}
