/* Ogg Vorbis decoding for audio clips (stb_vorbis, built once here). */
#include <stb/stb_vorbis.h>
