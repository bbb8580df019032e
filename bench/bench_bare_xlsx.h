#pragma once

// The bare read that the reader and import benchmarks compare with: one part of an .xlsx
// streamed out of the zip by libzip into expat, with the caller's handlers and nothing else.

#include <QtGlobal>
#include <cstring>
#include <expat.h>
#include <zip.h>

// An element's name without its namespace prefix.
inline const char *BareLocalName(const char *name)
{
    const char *colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

inline void ParsePartBare(zip_t *zip, const char *part, void *userData, XML_StartElementHandler start,
                          XML_EndElementHandler end, XML_CharacterDataHandler chars)
{
    zip_file_t *file = zip_fopen(zip, part, 0);
    if (!file)
        qFatal("no %s", part);
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, userData);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, chars);
    for (;;) {
        void *buffer = XML_GetBuffer(parser, 256 * 1024);
        const zip_int64_t n = zip_fread(file, buffer, 256 * 1024);
        if (n < 0 || XML_ParseBuffer(parser, int(n), n == 0) != XML_STATUS_OK)
            qFatal("%s could not be parsed", part);
        if (n == 0)
            break;
    }
    XML_ParserFree(parser);
    zip_fclose(file);
}
