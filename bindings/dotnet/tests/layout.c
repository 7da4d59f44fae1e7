/* Prints the frame packet's layout and the interface constants as the C
 * header declares them, one "name value" per line, for the C# tests to
 * compare with their own view of them. */
#include <stddef.h>
#include <stdio.h>

#include "tova.h"

/* Every value goes through a cast to long so that sizeof results, offsetof results and the
   header's integer constants can all print with the one %ld format whatever their own type. The
   packet's total size and field offsets come first, then each landmark record's, then the
   interface constants; the program reads no input and needs no arguments. */
#define SHOW(name, value) printf("%s %ld\n", name, (long)(value))

int main(void) {
    /* The size includes any padding the compiler adds, so comparing it along with the offsets
       exposes padding or alignment that differs between the two views. */
    SHOW("packet_size", sizeof(tova_frame_packet));
    SHOW("timestamp_ms", offsetof(tova_frame_packet, timestamp_ms));
    SHOW("sequence", offsetof(tova_frame_packet, sequence));
    SHOW("aspect", offsetof(tova_frame_packet, aspect));
    SHOW("hand_count", offsetof(tova_frame_packet, hand_count));
    SHOW("world_hands", offsetof(tova_frame_packet, world_hands));
    SHOW("pose", offsetof(tova_frame_packet, pose));
    SHOW("hands", offsetof(tova_frame_packet, hands));
    SHOW("unused", offsetof(tova_frame_packet, unused));
    /* Each landmark record is reported on its own, with offsets counted from the start of that
       record rather than from the packet. */
    SHOW("pose_landmark_size", sizeof(tova_pose_landmark));
    SHOW("pose.x", offsetof(tova_pose_landmark, x));
    SHOW("pose.y", offsetof(tova_pose_landmark, y));
    SHOW("pose.z", offsetof(tova_pose_landmark, z));
    SHOW("pose.visibility", offsetof(tova_pose_landmark, visibility));
    SHOW("pose.world_x", offsetof(tova_pose_landmark, world_x));
    SHOW("pose.world_y", offsetof(tova_pose_landmark, world_y));
    SHOW("pose.world_z", offsetof(tova_pose_landmark, world_z));
    SHOW("pose.world_flag", offsetof(tova_pose_landmark, world_flag));
    SHOW("hand_landmark_size", sizeof(tova_hand_landmark));
    SHOW("hand.x", offsetof(tova_hand_landmark, x));
    SHOW("hand.y", offsetof(tova_hand_landmark, y));
    SHOW("hand.z", offsetof(tova_hand_landmark, z));
    SHOW("hand.world_x", offsetof(tova_hand_landmark, world_x));
    SHOW("hand.world_y", offsetof(tova_hand_landmark, world_y));
    SHOW("hand.world_z", offsetof(tova_hand_landmark, world_z));
    SHOW("pose_landmarks", TOVA_POSE_LANDMARKS);
    SHOW("hand_landmarks", TOVA_HAND_LANDMARKS);
    SHOW("max_hands", TOVA_MAX_HANDS);
    SHOW("abi_version", TOVA_ABI_VERSION);
    SHOW("space_image", TOVA_SPACE_IMAGE);
    SHOW("space_world", TOVA_SPACE_WORLD);
    SHOW("space_world_y_up", TOVA_SPACE_WORLD_Y_UP);
    /* This is the derived head's index, which the dump tools also use as the last body landmark
       they query. */
    SHOW("landmark_head", TOVA_LANDMARK_HEAD);
    /* The status is always 0, so any disagreement can only show up in the printed lines. */
    return 0;
}
