/* Compiled as strict C99: the public header must not let any C++ slip in. */
#include "tova.h"

int tova_header_is_c99(void) {
    tova_frame_packet packet = {0};
    packet.aspect = 1.0f;
    packet.pose[TOVA_LANDMARK_LEFT_SHOULDER].visibility = 1.0f;
    packet.hands[0][TOVA_HAND_PINKY_TIP].x = 0.5f;
    return (int)sizeof(packet) == TOVA_PACKET_SIZE && packet.pose[TOVA_LANDMARK_NOSE].x == 0.0f &&
           TOVA_SIDE_RIGHT == 1;
}
