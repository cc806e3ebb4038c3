// Names that several parts of the main window share: the data-type radio
// buttons, the distance lists of each data type and the settings tree.
#pragma once

// The project page's data-type radio buttons in the order the settings take
// them: Standard, RFLP, DNA, Microsat, Frequency.
inline constexpr const char* kDataTypeRadios[5] = {"RadioButtonStandard", "RadioButtonRFLP", "RadioButtonDNA",
                                                   "RadioButtonMicrosat", "RadioButtonFrequency"};

// A data-type code (0 DNA, 1 RFLP, 2 MICROSAT, 3 STANDARD, 4 FREQUENCY) as a
// position in that order; -1 for any other code.
inline int radio_position_of_data_type(int code) {
  constexpr int positions[5] = {2, 1, 3, 0, 4};
  return code >= 0 && code < 5 ? positions[code] : -1;
}

// The distance lists of one panel, in the radio buttons' order.
using DistanceCombos = const char* const[5];
inline constexpr DistanceCombos kMolDivCombos = {"ComboBoxStandardMolDiv", "ComboBoxRFLPMolDiv",
                                                 "ComboBoxDistDNAMolDiv", "ComboBoxMicrosatMolDiv",
                                                 "ComboBoxFrequencyMolDiv"};
inline constexpr DistanceCombos kAmovaCombos = {"ComboBoxStandardDistAMOVA", "ComboBoxRFLPDistAMOVA",
                                                "ComboBoxDNADistAMOVA", "ComboBoxMIcrosatDistAMOVA",
                                                "ComboBoxFrequencyDistAMOVA"};
inline constexpr DistanceCombos kPopCompCombos = {"ComboBoxStandardDistPopComp", "ComboBoxRFLPDistPopComp",
                                                  "ComboBoxDNADistPopComp", "ComboBoxMicrosatDistPopComp",
                                                  "ComboBoxFrequencyDistPopComp"};

// The settings tree as the form defines it, in display order.
struct SettingsTreeNode {
  int level;
  const char* caption;
};
inline constexpr SettingsTreeNode kSettingsTree[18] = {
    {0, "KAVRELIN SETTINGS"},
    {0, "Calculation settings"},
    {1, "Genetic structure"},
    {2, "AMOVA"},
    {2, "Population comparisons"},
    {2, "Population differentiation"},
    {1, "Genotype assignment"},
    {1, "Haplotype inference"},
    {2, "GSP algorithm"},
    {2, "EM algorithm"},
    {1, "Linkage disequilibrium"},
    {2, "Hardy-Weinberg"},
    {2, "Pairwise linkage"},
    {1, "Mantel test"},
    {1, "Mismatch distribution"},
    {1, "Molecular diversity indices"},
    {1, "Neutrality tests"},
    {0, "General settings"},
};

// The nodes the window addresses (every one but the title node).
inline constexpr const char* kAddressedNodes[17] = {
    "Calculation settings", "Genetic structure",      "AMOVA",
    "Population comparisons", "Population differentiation", "Genotype assignment",
    "Haplotype inference",  "Linkage disequilibrium", "Hardy-Weinberg",
    "Pairwise linkage",     "Mantel test",            "Mismatch distribution",
    "Molecular diversity indices", "Neutrality tests", "General settings",
    "EM algorithm",         "GSP algorithm"};

// Node images: active, inactive, none.
inline constexpr int kNodeActive = 1;
inline constexpr int kNodeInactive = 0;
inline constexpr int kNodeNoImage = -1;

// The shortcuts to the panes: an item of the View menu's Settings submenu
// and a link of the blank pane each, in menu order. A null panel is chosen
// by the data (haplotype inference, pairwise linkage).
struct SettingsShortcut {
  const char* menu_item;
  const char* menu_caption;
  const char* label;
  const char* label_caption;
  const char* node;
  const char* panel;
};
inline constexpr SettingsShortcut kSettingsShortcuts[12] = {
    {"MenuGeneralSettings", "&General settings", "LabelChooseGeneralSettings", "General settings", "General settings",
     "PanelGeneralSettings"},
    {"MenuMolecularDiversity", "&Molecular diversity", "LabelChooseMolDiversity", "Molecular Diversity",
     "Molecular diversity indices", "PanelDiversityIndices"},
    {"MenuNeutralityTests", "&Neutrality tests", "LabelChooseNeutrTest", "Neutrality tests", "Neutrality tests",
     "PanelNeutralityTests"},
    {"MenuMismatchDistribution", "M&ismatch analysis", "LabelChooseMismatch", "Mismatch distribution",
     "Mismatch distribution", "PanelMismatchDistribution"},
    {"MenuAMOVA", "&AMOVA", "LabelChooseAMOVA", "AMOVA", "AMOVA", "PanelAMOVA"},
    {"MenuPopulationComparisons", "&Population comparisons", "LabelChoosePopComp", "Population comparisons",
     "Population comparisons", "PanelPopComp"},
    {"MenuPopulationDifferentiation", "Population &differentiation", "LabelChoosePopDiff",
     "Population differentiation", "Population differentiation", "PanelPopDiffExactTest"},
    {"MenuHaplotypeInference", "&Haplotype inference", "LabelChooseHaplInfer", "Haplotype inference",
     "Haplotype inference", nullptr},
    {"MenuHWETest", "H&WE test", "LabelChooseHWE", "Hardy-Weinberg Equilibrium test", "Hardy-Weinberg",
     "PanelHardyWeinberg"},
    {"MenuLDTest", "&LD test", "LabelChoosePairwiseLD", "Pairwise Linkage Disequilibrium test", "Pairwise linkage",
     nullptr},
    {"MenuMantelTest", "Man&tel test", "LabelChooseMantel", "Mantel test", "Mantel test", "PanelMantelTest"},
    {"MenuGenotypeAssignement", "G&enotype assignment", "LabelChooseGenotAssignment", "Genotype assignment",
     "Genotype assignment", "PanelGenotypeAssignment"},
};

// The batch page's summary boxes, in the order of their keywords in
// "glbstreams.txt".
struct BatchSummaryBox {
  const char* box;
  const char* caption;
};
inline constexpr BatchSummaryBox kBatchSummaryBoxes[14] = {
    {"CheckBoxGeneDiversity", "Gene diversity"},
    {"CheckBoxNucleotideComposition", "Nucleotide composition"},
    {"CheckBoxMolDiv", "Molecular diversity"},
    {"CheckBoxMismatch", "Mismatch distribution"},
    {"CheckBoxThetaValues", "Theta values"},
    {"CheckBoxLD", "Linkage disequilibrium"},
    {"CheckBoxHWE", "Hardy Weinberg"},
    {"CheckBoxTajima", "Tajima's D"},
    {"CheckBoxFusFS", "Fu's Fs"},
    {"CheckBoxEwensTest", "Ewens-Watterson's test"},
    {"CheckBoxChakraborty", "Chakraborty's test"},
    {"CheckBoxPopComp", "Population comparisons"},
    {"CheckBoxAMOVABatchOutput", "AMOVA"},
    {"CheckBoxAlleFreq", "Allele frequencies"},
};
