/*
 * Declares, in C layout, the part of the browser plug-in interface the frame uses: error codes,
 * the instance handle, the tagged variant, the scriptable-object class table and the two function
 * tables exchanged at start-up. The browser and the plug-in read each other's tables by offset, so
 * every struct must keep the published field order and types. Unused table slots are typed void*
 * only to hold their place, so the named slots after them land at the right offsets. Nothing here
 * has behaviour; the plug-in frame in np_plugin.h fills and calls these tables.
 */
#pragma once
// Our declarations of the browser plug-in interface (NPAPI) as its
// documentation publishes it: the types, codes and the two function tables
// in their published order and layout. Only what the plug-in frame uses is
// named; the tables keep every slot up to the last one used.

#include <cstdint>

extern "C" {

using NPError = int16_t;
using NPReason = int16_t;
using NPBool = unsigned char;
using NPMIMEType = char*;
using NPUTF8 = char;

inline constexpr NPError NPERR_NO_ERROR = 0;
inline constexpr NPError NPERR_GENERIC_ERROR = 1;
inline constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
inline constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
// The browser compares these codes by value, so each must equal the published number; the codes
// between 3 and 8 are simply not named.
inline constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;

inline constexpr int NP_VERSION_MAJOR = 0;
inline constexpr int NP_VERSION_MINOR = 19;
// Under the published interface, a browser whose minor version is at least NPVERS_HAS_NOTIFICATION
// supports URL notification.
inline constexpr int NPVERS_HAS_NOTIFICATION = 9;

// The plug-in owns pdata and may keep its own per-instance pointer there; ndata belongs to the
// browser and must be left alone.
struct NPP_t {
  void* pdata;  // the plug-in's
  void* ndata;  // the browser's
};
using NPP = NPP_t*;

struct NPSavedData {
  int32_t len;
  void* buf;
};
struct NPStream;
struct NPWindow;
struct NPPrint;

// Only the scriptable-object query is named, and its value must match the browser's numbering
// because getvalue receives it as a plain number.
enum NPPVariable { NPPVpluginScriptableNPObject = 15 };
using NPNVariable = int;

using NPIdentifier = void*;

// The length is in bytes of UTF-8, and the characters need not end with a zero, so they are read
// by length and never as a C string.
struct NPString {
  const NPUTF8* UTF8Characters;
  uint32_t UTF8Length;
};

struct NPObject;

enum NPVariantType {
  NPVariantType_Void,
  NPVariantType_Null,
  NPVariantType_Bool,
  NPVariantType_Int32,
  NPVariantType_Double,
  NPVariantType_String,
  NPVariantType_Object
};

// type selects the one valid union member: Void and Null use none, String uses stringValue and
// Object uses objectValue.
struct NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
};

// A class table handed to createobject; structVersion tells the browser which slots it may call,
// and with version 3 all twelve entries here, enumerate and construct included, are read.
struct NPClass {
  uint32_t structVersion;
  NPObject* (*allocate)(NPP npp, NPClass* aClass);
  void (*deallocate)(NPObject* npobj);
  void (*invalidate)(NPObject* npobj);
  bool (*hasMethod)(NPObject* npobj, NPIdentifier name);
  bool (*invoke)(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result);
  bool (*invokeDefault)(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result);
  bool (*hasProperty)(NPObject* npobj, NPIdentifier name);
  bool (*getProperty)(NPObject* npobj, NPIdentifier name, NPVariant* result);
  bool (*setProperty)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
  bool (*removeProperty)(NPObject* npobj, NPIdentifier name);
  bool (*enumerate)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
  bool (*construct)(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result);
};
inline constexpr uint32_t NP_CLASS_STRUCT_VERSION = 3;

// retainobject and releaseobject change referenceCount, and the browser deallocates the object
// through _class once the count drops to zero.
struct NPObject {
  NPClass* _class;
  uint32_t referenceCount;
};

// size tells the browser how much of this table the plug-in filled; javaClass is a placeholder
// that keeps getvalue and setvalue at their published offsets.
struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*newp)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                  NPSavedData* saved);
  NPError (*destroy)(NPP instance, NPSavedData** save);
  NPError (*setwindow)(NPP instance, NPWindow* window);
  NPError (*newstream)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*asfile)(NPP instance, NPStream* stream, const char* fname);
  int32_t (*writeready)(NPP instance, NPStream* stream);
  int32_t (*write)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
  void (*print)(NPP instance, NPPrint* platformPrint);
  int16_t (*event)(NPP instance, void* event);
  void (*urlnotify)(NPP instance, const char* url, NPReason reason, void* notifyData);
  void* javaClass;
  NPError (*getvalue)(NPP instance, NPPVariable variable, void* value);
  NPError (*setvalue)(NPP instance, NPNVariable variable, void* value);
};

struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  void* geturl;
  void* posturl;
  void* requestread;
  void* newstream;
  void* write;
  void* destroystream;
  void* status;
  const char* (*uagent)(NPP instance);
  // Strings placed in a result NPVariant must come from memalloc, because the browser frees them
  // with its own allocator; memfree releases such memory.
  void* (*memalloc)(uint32_t size);
  void (*memfree)(void* ptr);
  void* memflush;
  void* reloadplugins;
  void* getJavaEnv;
  void* getJavaPeer;
  void* geturlnotify;
  void* posturlnotify;
  void* getvalue;
  void* setvalue;
  void* invalidaterect;
  void* invalidateregion;
  void* forceredraw;
  NPIdentifier (*getstringidentifier)(const NPUTF8* name);
  void* getstringidentifiers;
  void* getintidentifier;
  bool (*identifierisstring)(NPIdentifier identifier);
  // The text returned is a copy that the caller releases with memfree.
  NPUTF8* (*utf8fromidentifier)(NPIdentifier identifier);
  void* intfromidentifier;
  NPObject* (*createobject)(NPP npp, NPClass* aClass);
  NPObject* (*retainobject)(NPObject* obj);
  void (*releaseobject)(NPObject* obj);
  bool (*invoke)(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args, uint32_t argCount,
                 NPVariant* result);
  bool (*invokeDefault)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
  bool (*evaluate)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
  bool (*getproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
  bool (*setproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
  bool (*removeproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  bool (*hasproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  bool (*hasmethod)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  // Frees a string value or releases an object value; results from invoke, getproperty and
  // evaluate must be passed here once they have been read.
  void (*releasevariantvalue)(NPVariant* variant);
  void (*setexception)(NPObject* obj, const NPUTF8* message);
};

}  // extern "C"
