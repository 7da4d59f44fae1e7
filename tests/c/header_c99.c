/* Compiled as strict C99: the public header must not let any C++ slip in. */
#include "tova.h"

int tova_header_is_c99(void) {
    tova_frame_packet packet = {0};
    packet.aspect = 1.0f;
    return (int)sizeof(packet) == TOVA_PACKET_SIZE && packet.pose[0].x == 0.0f;
}
