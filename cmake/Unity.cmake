# Unity builds (CMAKE_UNITY_BUILD, on in the ci, tsan and run presets): a target's sources are compiled in batches, so
# the heavy headers (the JSON library, GoogleTest, the shared test fixtures) are parsed once per batch instead of
# once per file. Sources whose file-local names clash with a neighbour's in a batch are compiled apart; a new
# clash shows as a redefinition or an ambiguous call in a Unity/unity_N_cxx.cxx unit: rename the local or list
# the file here.
set(MORAVIN_UNITY_APART
    Interface/Alert/QBAlertViewHelper.cpp
    Interface/Cell/MVHeaderContentTableViewCell.cpp
    Interface/Cell/MVHeaderTableViewCell.cpp
    Interface/Cell/MVHeaderTitleCollectionViewCell.cpp
    Interface/Cell/MVHeaderTitleTableViewCell.cpp
    Interface/Cell/MVHeaderTitleWithButtonCollectionViewCell.cpp
    Interface/Cell/MVHeaderTitleWithButtonTableViewCell.cpp
    Interface/Cell/MVRightDetailTableViewCell.cpp
    Interface/Cell/MVSearchBarCell.cpp
    Interface/Cell/MVSeparatorTableViewCell.cpp
    Interface/Cell/MVShowAllFooterCell.cpp
    Interface/Cell/MVStudentCell.cpp
    Interface/Cell/MVTitleButtonTableViewCell.cpp
    Interface/Cell/MVTitleContentTableViewCell.cpp
    Interface/Cell/MVTitleDetailTableViewCell.cpp
    Interface/Cell/QBTableViewCell.cpp
    Interface/Rows/MVTitleAvatarDetailTableViewCell.cpp
    Interface/Rows/MVTitleBriefTableViewCell.cpp
    Interface/Segment/MVSearchFooterCell.cpp
    Modules/CallUI/MVCallHomeTabSource.cpp
    Modules/Chat/MVChatContentView.cpp
    Modules/Chat/MVChatMessage.cpp
    Modules/Chat/MVChatRequestManager.cpp
    Modules/Discovery/MVLabelHeadView.cpp
    Modules/Discovery/MVRecommendTeacherTabViewController.cpp
    Modules/Discovery/MVUserCell.cpp
    Modules/Home/MVHomeForTeacherViewController.cpp
    Modules/Home/MVLanguageAndAnswerScreens.cpp
    Modules/Home/MVMyInfoController.cpp
    Modules/Home/MVSettingController.cpp
    Modules/Login/MVLoginController.cpp
    Modules/Login/MVRegisterFinishController.cpp
    Modules/Login/MVResetPasswordFinishController.cpp
    Modules/Login/MVVerifyCodeController.cpp
    Modules/Media/MVAudioSliderView.cpp
    Modules/Media/MVPlayerView.cpp
    Modules/Media/MVPohtoPickerView.cpp
    Modules/People/MVStudentDetailView.cpp
    Modules/People/MVTeacherDetailForTeacherView.cpp
    Modules/People/MVTeacherDetailView.cpp
    Modules/People/MVTeacherModel.cpp
    Modules/People/MVUserBadgeTipView.cpp
    Modules/People/MVUserBadgesCell.cpp
    qb_ios_lib/Base/QBAdditions/QBDateAdditions.cpp
    qb_ios_lib/Base/QBHttpRequest/MVHttpRequest.cpp
    qb_ios_lib/Funtion/Cache/WZMemoryCache.cpp
    tests/Modules/CallUI/CallChatTest.cpp
    tests/Modules/CallUI/CallControllerTest.cpp
    tools/demo_service/DemoDiscovery.cpp
    tools/demo_service/DemoPeople.cpp
)

function(moravin_unity_apart)
    if(NOT CMAKE_UNITY_BUILD)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY MORAVIN_TARGETS)
    list(TRANSFORM MORAVIN_UNITY_APART PREPEND ${CMAKE_SOURCE_DIR}/)
    set_source_files_properties(${MORAVIN_UNITY_APART} TARGET_DIRECTORY ${targets}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL moravin_unity_apart)
