import QtQuick
import QtQuick.Controls
import Lumo.Transcoding

// The photo parameter list: the input's layout (unless it is a stereo HEIC)
// and the output's layout, file type and eye order. Every row writes its
// one property of the two models; the list keeps nothing of its own.
Flickable {
    id: view
    property QtObject inputImageInfoModel
    property QtObject outputImageInfoModel

    contentHeight: content.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ImageTranscodingParamForm {
        id: form
        inputImageInfoModel: view.inputImageInfoModel
        outputImageInfoModel: view.outputImageInfoModel
    }

    Column {
        id: content
        width: view.width
        spacing: 1

        Column {
            objectName: "inputSection"
            width: parent.width
            visible: form.showsInputSection
            spacing: 1
            ParamSectionHeader { text: qsTranslate("Localizable", "INPUT") }
            ParamMenuRow {
                objectName: "inputFormatRow"
                title: qsTranslate("Localizable", "3D Format")
                entries: form.inputFormatEntries
                currentIndex: form.inputFormatIndex
                onChosen: index => form.chooseInputFormat(index)
            }
        }

        ParamSectionHeader { text: qsTranslate("Localizable", "OUTPUT") }
        ParamMenuRow {
            objectName: "outputFormatRow"
            title: qsTranslate("Localizable", "3D Format")
            entries: form.outputFormatEntries
            currentIndex: form.outputFormatIndex
            onChosen: index => form.chooseOutputFormat(index)
        }
        ParamMenuRow {
            objectName: "fileTypeRow"
            visible: form.showsFileType
            title: qsTranslate("Localizable", "File Type")
            entries: form.fileTypeEntries
            currentIndex: form.fileTypeIndex
            onChosen: index => form.chooseFileType(index)
        }
        ParamToggleRow {
            objectName: "swapRow"
            visible: form.showsSwapToggle
            title: qsTranslate("Localizable", "Swap L & R Eyes")
            checked: form.swapLeftRightEyes
            onToggled: checked => form.setSwapLeftRightEyes(checked)
        }
    }
}
