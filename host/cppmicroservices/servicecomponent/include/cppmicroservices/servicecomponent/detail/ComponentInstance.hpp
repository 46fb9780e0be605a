#pragma once

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"

#include <memory>
#include <string>

namespace cppmicroservices::service::component::detail {

// The runtime's handle on one component object: made by the bundle's
// "NewInstance_<class>" export, destroyed by its "DeleteInstance_<class>".
class US_ServiceComponent_EXPORT ComponentInstance {
public:
    virtual ~ComponentInstance() noexcept;

    virtual void CreateInstance(const std::shared_ptr<ComponentContext>& ctxt) = 0;
    virtual void BindReferences(const std::shared_ptr<ComponentContext>& ctxt) = 0;
    virtual void UnbindReferences() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual void Modified() = 0;
    virtual void InvokeUnbindMethod(const std::string& refName, std::shared_ptr<void> svcToUnbind) = 0;
    virtual void InvokeBindMethod(const std::string& refName, std::shared_ptr<void> svcToBind) = 0;
    // The component object under each provided interface; null before
    // CreateInstance.
    virtual cppmicroservices::InterfaceMapPtr GetInterfaceMap() = 0;
    virtual bool DoesModifiedMethodExist() = 0;
};

} // namespace cppmicroservices::service::component::detail
