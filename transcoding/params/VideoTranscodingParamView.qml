import QtQuick
import QtQuick.Controls
import Lumo.Transcoding

// The movie parameter list: the input's layout (unless it is two-view) and
// the output's layout, resolution, bitrate, codec, file type and eye order.
// Every row writes its property of the two models; the list keeps nothing.
Flickable {
    id: view
    property QtObject inputVideoTranscodingModel
    property QtObject outputVideoTranscodingModel

    contentHeight: content.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    VideoTranscodingParamForm {
        id: form
        inputVideoTranscodingModel: view.inputVideoTranscodingModel
        outputVideoTranscodingModel: view.outputVideoTranscodingModel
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
            objectName: "resolutionRow"
            title: qsTranslate("Localizable", "Resolution")
            entries: form.resolutionEntries
            currentIndex: form.resolutionIndex
            onChosen: index => form.chooseResolution(index)
        }
        ParamMenuRow {
            objectName: "bitrateRow"
            title: qsTranslate("Localizable", "Bitrate")
            entries: form.bitrateEntries
            currentIndex: form.bitrateIndex
            onChosen: index => form.chooseBitrate(index)
        }
        ParamMenuRow {
            objectName: "codecRow"
            visible: form.showsCodecAndFileType
            title: qsTranslate("Localizable", "Video Codec")
            entries: form.codecEntries
            currentIndex: form.codecIndex
            onChosen: index => form.chooseCodec(index)
        }
        ParamMenuRow {
            objectName: "fileTypeRow"
            visible: form.showsCodecAndFileType
            title: qsTranslate("Localizable", "File Type")
            entries: form.fileTypeEntries
            currentIndex: form.fileTypeIndex
            onChosen: index => form.chooseFileType(index)
        }
        ParamToggleRow {
            objectName: "swapRow"
            title: qsTranslate("Localizable", "Swap L & R Eyes")
            checked: form.swapLeftRightEyes
            onToggled: checked => form.setSwapLeftRightEyes(checked)
        }
    }
}
