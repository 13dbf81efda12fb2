// The plug-in's face to the host. registReport (the module's only export)
// builds a report object bound to the host; the host then calls execute as
// often as it likes. execute(0) runs over the host's program and gives 0 or
// -1; any other mode does nothing and gives 0. A report object is never
// destroyed, so the interface declares no destructor.
#pragma once
#include "host/IHost.h"
class IReport {
public:
    virtual int execute(int mode) = 0;
};
extern "C" {
typedef IReport* (*RegistReportFn)(IHost* host);
}
