// Network state (whether the engine's network access is up, and its kind)
// and device information (class, system version, name, model, screen, id).
// The device facts come from the host's device-information stand-in.
#pragma once

#include <cstdint>

// Network states.
#define ZS_NETWORK_IDLE 0
#define ZS_NETWORK_CONNECTING 1
#define ZS_NETWORK_CONNECTED 2

// Network type flags.
#define ZS_NETWORK_WIFI 0x80000
#define ZS_NETWORK_WAP_BIT 0x10000  // connections go through the operator's WAP gateway
#define ZS_NETWORK_WAP_200 0x10004  // the WAP network whose gateway is 10.0.0.200

// Status callback of the download manager: (access-point id, result code,
// network type). Called once by zs_activate_network with code 0; its result is not read.
typedef int (*zs_network_status_callback)(int iap_id, int result, uint32_t network_type);

#define ZS_DEVICE_TEXT_SIZE 64

int zs_init_network(int iap_id, zs_network_status_callback callback);
int zs_uninit_network();
int zs_get_network_status();        // the state; 2 once activated
int zs_check_network_activated();   // 0 before activation, else 1
int zs_activate_network();          // only in state 1; calls the status callback
uint32_t zs_get_network_type();

// Device classes: 0 other, 1 simulator ("i386", "x86_64"), 2 "iPad1,1",
// 3 "iPad3*", 4 "iPhone1,1", 5 "iPod1,1", 6 "iPod2,1", 7 "iPhone1,2",
// 8 "iPod3,1", 9 "iPhone2,1", 10 "iPhone3,1", 11 "iPod4,1", 12 "iPhone4,1".
int zs_get_device_type();
int zs_get_os_version(char* buffer, uint32_t size);    // "model_version"; -1 for null or size < 64
int zs_get_device_name(char* buffer, uint32_t size);   // at most size - 1 and 63 characters
int zs_get_device_model(char* buffer, uint32_t size);  // model + "1", or "2" above 300,000,000 bytes of memory
int zs_get_screen_size(int32_t* out_width, int32_t* out_height);  // pixels, landscape unless portrait
int zs_is_darwin_10_3();
const char* zs_get_device_id();  // "123456789012345"
// Forgets the cached device texts (after the host's facts were replaced).
void zs_device_info_refresh();
